#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <future>

#include "assembly.h"
#include "call_controller.h"
#include "calls_manager_impl.h"
#include "calls_thread_scheduler.h"
#include "configuration.h"
#include "fakes.h"
#include "messenger_mocks.h"
#include "platform/logger_records.h"
#include "sdk_params_provider.h"

namespace {

using namespace CallsTest;
using namespace Calls;
using Calls::Native::CallsManager;
using testing::ElementsAre;

class ServiceStub final : public Native::IService {
public:
    explicit ServiceStub(Journal& journal)
        : m_journal(journal)
    {
    }
    bool start() override
    {
        m_journal.add("service.start");
        return true;
    }
    bool stop() override
    {
        m_journal.add("service.stop");
        return true;
    }
    void addObserver(std::weak_ptr<Native::IServiceStateObserver>) override {}
    void removeObserver(std::weak_ptr<Native::IServiceStateObserver>) override {}

private:
    Journal& m_journal;
};

class ProcessStub final : public Native::IProcess {
public:
    explicit ProcessStub(Journal& journal)
        : m_journal(journal)
    {
    }
    std::optional<std::int64_t> getPid() const override { return std::nullopt; }
    void killProcess(const std::filesystem::path& path) override { m_journal.add("kill:" + path.string()); }

private:
    Journal& m_journal;
};

// One call in progress, which ends when all calls are ended.
class InitiatorStub final : public testing::NiceMock<MockCallInitiator>, public Waitable {
public:
    InitiatorStub(Journal& journal, const ICallsThreadChecker& thread)
        : m_journal(journal)
        , m_thread(thread)
    {
    }
    OperationResult endAllCalls(OvTypes::ContactId user, std::function<void(OperationResult)>) override
    {
        m_journal.add("endAllCalls:" + user.toString() + (m_thread.isCallsThread() ? " on calls thread" : ""));
        change([&] { m_calls = 0; });
        return {};
    }
    void waitEndAllCalls(OvTypes::ContactId user, std::chrono::milliseconds timeout) override
    {
        waitUntil([&] { return m_calls == 0; }, timeout);
        m_journal.add("waitEndAllCalls:" + user.toString() + ":" + std::to_string(timeout.count()));
    }

private:
    Journal& m_journal;
    const ICallsThreadChecker& m_thread;
    int m_calls = 1;
};

using AuthorizerStub = testing::NiceMock<MockAuthorizer>;

class NameProvider final : public ICallsExecutableNameProvider {
public:
    explicit NameProvider(std::string name, int* asked = nullptr)
        : m_name(std::move(name))
        , m_asked(asked)
    {
    }
    std::string getExecutableName() const override
    {
        if (m_asked != nullptr) {
            ++*m_asked;
        }
        return m_name;
    }

private:
    std::string m_name;
    int* m_asked;
};

class Constants final : public Native::StaticConfig::IConstantsProvider {
public:
    std::string_view appKey() const override { return "KEY"; }
};

using StateObserver = testing::NiceMock<MockCallStateObserver>;

class CallsManagerTest : public testing::Test {
protected:
    std::unique_ptr<CallsManager> make()
    {
        return std::make_unique<CallsManager>(std::make_unique<ServiceStub>(journal), dataProvider,
                                              std::make_shared<AuthorizerStub>(), initiator, controller, stateStorage, process,
                                              params, configuration, scheduler,
                                              std::make_unique<NameProvider>("calls-manager-test-service"));
    }

    Journal journal;
    std::shared_ptr<Native::CallsThreadScheduler> scheduler = std::make_shared<Native::CallsThreadScheduler>();
    std::shared_ptr<FakeDataProvider> dataProvider = std::make_shared<FakeDataProvider>(journal);
    std::shared_ptr<InitiatorStub> initiator = std::make_shared<InitiatorStub>(journal, *scheduler);
    std::shared_ptr<Native::CallController> controller =
        Native::CallController::create(std::make_shared<testing::NiceMock<MockGrpcClient>>(), scheduler,
                                       std::make_shared<ProcessStub>(journal), std::make_shared<Constants>());
    std::shared_ptr<Native::CallStateStorage> stateStorage = std::make_shared<Native::CallStateStorage>();
    std::shared_ptr<ProcessStub> process = std::make_shared<ProcessStub>(journal);
    std::shared_ptr<Native::SdkParamsProvider> params = Native::SdkParamsProvider::create(scheduler);
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<IConfiguration> configuration = std::make_shared<Native::Configuration>(settings, settings);
};

TEST_F(CallsManagerTest, StartsTheServiceAndHandsOutItsParts)
{
    auto manager = make();
    EXPECT_THAT(journal.entries(), ElementsAre("service.start"));
    EXPECT_EQ(manager->getCallInitiator(), initiator);
    EXPECT_EQ(manager->getCallController(), controller);
    EXPECT_EQ(manager->getCallsConfiguration(), configuration);
    std::promise<bool> onCallsThread;
    manager->getScheduler()->invokeInCallsThread([&] { onCallsThread.set_value(scheduler->isCallsThread()); });
    EXPECT_TRUE(onCallsThread.get_future().get());
    scheduler->stop();
}

TEST_F(CallsManagerTest, ObserverIdsComeFromOneSequence)
{
    auto manager = make();
    auto observer = std::make_shared<StateObserver>();
    EXPECT_EQ(manager->attachIncomingCallObserver(7, {}), 0u);
    EXPECT_EQ(manager->attachCallStateObserver(7, observer), 1u);
    EXPECT_EQ(manager->attachCallNotificationsObserver(8, {}), 2u);
    EXPECT_EQ(manager->attachCallStateObserver(7, observer), 3u);
    EXPECT_THAT(stateStorage->idsOf(7), ElementsAre(1u, 3u));
    EXPECT_EQ(journal.count("data.attach.8.2"), 1u);

    manager->detachCallStateObserver(1);
    manager->detachCallStateObserver(1);
    manager->detachCallStateObserver(99);
    manager->detachIncomingCallObserver(0);
    EXPECT_THAT(stateStorage->idsOf(7), ElementsAre(3u));
    manager->detachCallStateObserver(3);
    EXPECT_TRUE(stateStorage->idsOf(7).empty());
    manager->detachCallNotificationsObserver(2);
    EXPECT_EQ(journal.count("data.detach.2"), 1u);

    manager->addDataProvider(5, nullptr);
    manager->removeDataProvider(5);
    EXPECT_EQ(journal.count("data.add.5"), 1u);
    EXPECT_EQ(journal.count("data.remove.5"), 1u);
    scheduler->stop();
}

TEST_F(CallsManagerTest, StopEndsCallsStopsServiceAndThreadThenKillsByPath)
{
    auto manager = make();
    journal.clear();
    manager->stop();
    EXPECT_THAT(journal.entries(),
                ElementsAre("endAllCalls:0 on calls thread", "waitEndAllCalls:0:30000", "service.stop", "kill:"));
    EXPECT_FALSE(scheduler->isCallsThread());
    // A second stop repeats the steps; its end-all task is dropped with the stopped thread.
    journal.clear();
    manager->stop();
    EXPECT_THAT(journal.entries(), ElementsAre("waitEndAllCalls:0:30000", "service.stop", "kill:"));
}

TEST_F(CallsManagerTest, StopSkipsTheKillWhenTheProcessObjectIsGone)
{
    auto manager = make();
    process.reset();
    journal.clear();
    manager->stop();
    EXPECT_EQ(journal.count("kill:"), 0u);
}

TEST_F(CallsManagerTest, ConstructionChecksEachPartInOrder)
{
    auto name = [] { return std::make_unique<NameProvider>("x"); };
    auto service = [this] { return std::make_unique<ServiceStub>(journal); };
    auto authorizer = std::make_shared<AuthorizerStub>();
    std::weak_ptr<Native::IProcess> expired = std::make_shared<ProcessStub>(journal);
    EXPECT_THAT(checkMessage([&] {
                    CallsManager(service(), dataProvider, authorizer, initiator, controller, stateStorage, process, params,
                                 configuration, nullptr, name());
                }),
                testing::HasSubstr("ICallsThreadScheduler"));
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"CallsManager: rpcService is empty!",
         [&] {
             CallsManager(nullptr, dataProvider, authorizer, initiator, controller, stateStorage, process, params, configuration,
                          scheduler, name());
         }},
        {"CallsManager: rpcDataProvider is empty!",
         [&] {
             CallsManager(service(), nullptr, authorizer, initiator, controller, stateStorage, process, params, configuration,
                          scheduler, name());
         }},
        {"CallsManager: authorizer is empty!",
         [&] {
             CallsManager(service(), dataProvider, nullptr, initiator, controller, stateStorage, process, params, configuration,
                          scheduler, name());
         }},
        {"CallsManager: callInitiator is empty!",
         [&] {
             CallsManager(service(), dataProvider, authorizer, nullptr, controller, stateStorage, process, params, configuration,
                          scheduler, name());
         }},
        {"CallsManager: callController is empty!",
         [&] {
             CallsManager(service(), dataProvider, authorizer, initiator, nullptr, stateStorage, process, params, configuration,
                          scheduler, name());
         }},
        {"CallsManager: callStateStorage is empty!",
         [&] {
             CallsManager(service(), dataProvider, authorizer, initiator, controller, nullptr, process, params, configuration,
                          scheduler, name());
         }},
        {"CallsManager: rpcServerProcess is empty!",
         [&] {
             CallsManager(service(), dataProvider, authorizer, initiator, controller, stateStorage, expired, params,
                          configuration, scheduler, name());
         }},
        {"CallsManager: sdkParamsProvider is empty!",
         [&] {
             CallsManager(service(), dataProvider, authorizer, initiator, controller, stateStorage, process, nullptr,
                          configuration, scheduler, name());
         }},
        {"CallsManager: configuration is empty!",
         [&] {
             CallsManager(service(), dataProvider, authorizer, initiator, controller, stateStorage, process, params, nullptr,
                          scheduler, name());
         }},
        {"CallsManager: binary name provider is empty!",
         [&] {
             CallsManager(service(), dataProvider, authorizer, initiator, controller, stateStorage, process, params,
                          configuration, scheduler, nullptr);
         }},
    };
    for (const auto& [text, make] : cases) {
        EXPECT_EQ(checkMessage(make), text);
    }
    EXPECT_EQ(journal.count("service.start"), 0u);
    scheduler->stop();
}

// The whole graph, with a service program that does not exist.
TEST(AssemblyTest, UnknownServiceTypeGivesNoManagerAfterTheStaleServiceKill)
{
    Logger::ScopedRecordCapture capture;
    int asked = 0;
    QTemporaryDir folder;
    auto settings = std::make_shared<FakeSettings>();
    auto manager = Calls::createCallsManager(folder.path().toStdString(), std::make_shared<FakeAppSettingsManager>(settings),
                                             std::make_unique<NameProvider>("calls-missing-service", &asked),
                                             std::make_shared<FakeStatistics>(), static_cast<CallsServiceType>(7));
    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(asked, 2);
    const auto failures = capture.withCategory("Calls::createCallsManager");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].message, "unavailable service type!");
    EXPECT_EQ(failures[0].severity, Logger::Severity::Error);
    const auto launcher = capture.withCategory("RpcServer");
    EXPECT_TRUE(std::any_of(launcher.begin(), launcher.end(),
                            [](const auto& record) { return record.message == "Path doesn't exist; "; }));
    // The first port was chosen and remembered.
    EXPECT_EQ(settings->settingValue(AppSettings::AppSettingId::SdkPort),
              CoreTypes::Settings::SettingValue(std::uint64_t{61415}));
}

TEST(AssemblyTest, EmptySettingsReaderGivesNoManager)
{
    Logger::ScopedRecordCapture capture;
    QTemporaryDir folder;
    auto appSettings = std::make_shared<FakeAppSettingsManager>(std::make_shared<FakeSettings>());
    appSettings->withoutReader();
    auto manager = Calls::createCallsManager(folder.path().toStdString(), appSettings,
                                             std::make_unique<NameProvider>("calls-missing-service"),
                                             std::make_shared<FakeStatistics>(), CallsServiceType::Main);
    EXPECT_EQ(manager, nullptr);
    const auto failures = capture.withCategory("Calls::createCallsManager");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0].message, testing::EndsWith("]: Not nullable pointer is null"));
}

TEST(AssemblyTest, ManagerOfAMissingProgramKeepsRestartingUntilStopped)
{
    Logger::ScopedRecordCapture capture;
    QTemporaryDir folder;
    auto statistics = std::make_shared<FakeStatistics>();
    auto manager = Calls::createCallsManager(
        folder.path().toStdString(), std::make_shared<FakeAppSettingsManager>(std::make_shared<FakeSettings>()),
        std::make_unique<NameProvider>("calls-missing-service"), statistics, CallsServiceType::Alternative);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(statistics->waitReports(1));
    EXPECT_THAT(statistics->reports(), ElementsAre(FakeStatistics::Report{0, true}));
    manager->stop();
}

struct BridgeCase {
    int level;
    std::optional<Logger::Severity> severity;
};

TEST(LogBridgeTest, MapsLibraryLevelsOntoLoggerSeverities)
{
    const std::vector<BridgeCase> cases{{0, Logger::Severity::Error},
                                        {1, Logger::Severity::Warning},
                                        {2, Logger::Severity::Info},
                                        {3, Logger::Severity::Trace},
                                        {4, Logger::Severity::Trace},
                                        {5, std::nullopt},
                                        {-1, std::nullopt}};
    for (const auto& [level, severity] : cases) {
        EXPECT_EQ(Native::bridgedSeverity(static_cast<calls::sdk::LogLevel>(level)), severity) << level;
    }
}

} // namespace

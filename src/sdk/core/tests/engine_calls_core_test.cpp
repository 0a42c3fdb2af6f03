#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calls_sdk_fakes.h"
#include "fake_auth_provider.h"
#include "main_loop_wait.h"
#include "sdk/adaptor/calls_adaptor_impl.h"
#include "sdk/core/engine_calls_core.h"
#include "test_support/default_log_capture.h"

namespace {

using namespace calls::engine_test;
using calls::CallsSDK;
using calls::common::TaskExecutor;
using qcalls::CallsAdaptorImpl;
using Core = qcalls::EngineCallsCore<FacadeEnv>;

// The adaptor of one call over the session engine of the engine's fakes, the way the service
// makes it: the engine's REST flows wait for answers the test gives.
class EngineCallsCoreTest : public ::testing::Test {
protected:
    EngineCallsCoreTest()
    {
        attached() = &m_attached;
        CallsSDK::createCommonExecutor(m_contexts);
    }
    ~EngineCallsCoreTest() override
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Every core has gone on its de-initialisation thread once the API object is only ours.
        EXPECT_TRUE(waitFor([&] { return m_api.use_count() == 1; }));
        CallsSDK::releaseCommonExecutor();
        TaskExecutor::resetInstance();
        attached() = nullptr;
    }

    std::shared_ptr<CallsAdaptorImpl> makeAdaptor()
    {
        auto core = std::make_unique<Core>(calls::SessionEngineResources{nullptr, m_contexts, nullptr, nullptr, nullptr},
                                           Core::StartConfig{m_api, {"1.0"}, 7, calls::FeatureConfig{}});
        m_core = core.get();
        return CallsAdaptorImpl::create(std::move(core), {}, {});
    }

    std::shared_ptr<CallsAdaptorImpl> readyAdaptor()
    {
        auto adaptor = makeAdaptor();
        QSignalSpy initialised(adaptor.get(), &qcalls::CallsAdaptor::gotSdkInitialized);
        adaptor->init(m_provider);
        EXPECT_TRUE(waitFor([&] { return initialised.count() == 1; }));
        return adaptor;
    }

    static bool waitFor(const std::function<bool()>& condition) { return waitOnMainLoop(condition); }

    std::vector<std::string> restCalls()
    {
        std::lock_guard lock(m_api->mutex);
        return m_api->calls;
    }

    void answer(std::size_t index, std::int64_t userId, std::string conversationId)
    {
        calls::api::dozova::ConversationParams params;
        params.userId = userId;
        params.conversationId = std::move(conversationId);
        params.endpoint = std_utils::URL("wss://127.0.0.1:9/ws?peerId=42");
        std::lock_guard lock(m_api->mutex);
        m_api->promises.at(index).set_value(std::move(params));
    }

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[1] = {m_arg0};
    QCoreApplication m_app{m_argc, m_argv};
    foundation::execution::ExecutionContextManagerSPtr m_contexts =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
    Attached m_attached;
    std::shared_ptr<FakeCallsAPI> m_api = std::make_shared<FakeCallsAPI>();
    std::shared_ptr<FakeAuthProvider> m_provider = std::make_shared<FakeAuthProvider>();
    Core* m_core = nullptr;
};

TEST_F(EngineCallsCoreTest, ACallStartsThroughTheEngineAndItsEventsReachTheAdaptor)
{
    m_provider->selfExternalId = calls::ParticipantKeyExternal("ext-7", calls::signaling::ExternalType::RURUD);
    auto adaptor = readyAdaptor();
    EXPECT_EQ(m_attached.steps.lines(),
              (std::vector<std::string>{"subscribeJsonMessages", "signaling DESKTOP 1.0 0", "transport 7"}));
    const std::weak_ptr<Core::Impl> engine = m_core->facade().impl();

    QSignalSpy success(adaptor.get(), &qcalls::CallsAdaptor::gotCallInitSuccess);
    QSignalSpy ended(adaptor.get(), &qcalls::CallsAdaptor::gotCallEnded);
    adaptor->runCallChain(qcalls::StartCallFlow{false, QStringLiteral("pay"), {QStringLiteral("2002")}},
                          qcalls::CommonCallInfo{true, false});
    // The own external id goes with the REST start.
    ASSERT_EQ(restCalls(), std::vector<std::string>{"start ext-7 video 0 link 0 admin 0 ids 1"});
    EXPECT_TRUE(m_attached.transport->master);

    answer(0, 1001, "conv-7");
    ASSERT_TRUE(waitFor([&] { return success.count() == 1; }));
    EXPECT_EQ(success.at(0).at(0).toString(), QStringLiteral("conv-7"));
    EXPECT_TRUE(adaptor->isCallRunning());
    EXPECT_EQ(adaptor->getCallId(), QStringLiteral("conv-7"));
    EXPECT_EQ(m_attached.signaling->journal.lines(), std::vector<std::string>{"connect wss://127.0.0.1:9/ws?peerId=42 peer 42"});

    DefaultLogCapture log;
    adaptor->onHangupSend(calls::signaling::HangupReason::HUNGUP);
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
    EXPECT_EQ(ended.at(0).at(0).value<calls::events::EndOfCall>().reason, calls::signaling::HangupReason::HUNGUP);
    EXPECT_FALSE(adaptor->isCallRunning());
    EXPECT_EQ(log.count("User hangs up; reason=HUNGUP"), 1u);

    // The adaptor's last release stops the core on a thread of its own, which drops the engine.
    QPointer<CallsAdaptorImpl> watched(adaptor.get());
    adaptor.reset();
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }));
    ASSERT_TRUE(waitFor([&] { return engine.expired(); }));
}

TEST_F(EngineCallsCoreTest, EachFlowReachesItsEngineFlow)
{
    struct Case {
        const char* name;
        qcalls::CallFlow flow;
        std::vector<std::string> restCalls;
    };
    const Case cases[] = {
        {"join", qcalls::JoinCallFlow{QStringLiteral("https://join/x")}, {"join https://join/x video 0"}},
        {"incoming", qcalls::HandleIncomingCallFlow{QStringLiteral("c1"), QStringLiteral("5:abc")}, {"incoming c1"}},
        {"concurrent incoming", qcalls::HandleConcurrentIncomingCallFlow{QStringLiteral("c2"), QStringLiteral("7:q")},
         {"concurrent c2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(m_api->mutex);
            m_api->calls.clear();
        }
        auto adaptor = readyAdaptor();
        adaptor->runCallChain(c.flow, qcalls::CommonCallInfo{false, false});
        EXPECT_EQ(restCalls(), c.restCalls);
    }
}

TEST_F(EngineCallsCoreTest, AFailedRestStartReachesTheAdaptorAsAnInitFailure)
{
    auto adaptor = readyAdaptor();
    QSignalSpy failed(adaptor.get(), &qcalls::CallsAdaptor::gotCallInitFailure);
    adaptor->runCallChain(qcalls::JoinCallFlow{QStringLiteral("https://join/y")}, qcalls::CommonCallInfo{true, true});
    {
        std::lock_guard lock(m_api->mutex);
        ASSERT_EQ(m_api->promises.size(), 1u);
        m_api->promises[0].set_exception(std::runtime_error("the server went away"));
    }
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("the server went away"));
    EXPECT_FALSE(adaptor->isCallRunning());
}

TEST_F(EngineCallsCoreTest, AnAdaptorReleasedWhileItsCoreStartsGoesOnceTheStartHasEnded)
{
    auto adaptor = makeAdaptor();
    QSignalSpy initialised(adaptor.get(), &qcalls::CallsAdaptor::gotSdkInitialized);
    adaptor->init(m_provider);
    QPointer<CallsAdaptorImpl> watched(adaptor.get());
    adaptor.reset();
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }));
    EXPECT_EQ(initialised.count(), 0);
    // The fixture's end waits for the core and its engine to be gone.
}

} // namespace

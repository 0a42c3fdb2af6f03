// The service state machine walked through its table with a scripted process, RPC client and
// connector, a test clock and a restart timer fired by the test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "fakes.h"
#include "link/rpc_client_connector.h"
#include "link/service_events.h"
#include "link/service_states.h"
#include "link/state_switcher.h"
#include "platform/logger_records.h"
#include "sdk_params_provider.h"
#include "calls_thread_scheduler.h"
#include "link/logged_users.h"
#include "states/base_state.h"

namespace {

using namespace CallsTest;
using namespace Calls::Native;
using Application::States::EventId;
using Application::States::IStateObserver;
using Application::States::StateId;
using testing::ElementsAre;
using testing::ElementsAreArray;
namespace S = ServiceStateId;
namespace E = ServiceEvent;
using Result = ConnectionResult;

class StateRecorder final : public IStateObserver, public Waitable {
public:
    void onEnterState(StateId state, EventId) override
    {
        change([&] { m_entered.emplace_back(stateName(state)); });
    }
    void onLeaveState(StateId) override {}
    std::vector<std::string> entered() const
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    // True once the state was entered `times` times in all.
    bool waitFor(StateId state, int times = 1) const
    {
        return waitUntil([&] { return std::count(m_entered.begin(), m_entered.end(), stateName(state)) >= times; });
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entered.clear();
    }

private:
    std::vector<std::string> m_entered;
};

class ServiceObserver final : public IServiceStateObserver {
public:
    void onServerStateChanged(ServiceState state) override { states.add(state == ServiceState::Running ? "Running" : "Stopped"); }
    Journal states;
};

// Connects only once disconnected, and then reports the attempt stopped, as the real connector
// does when it is disconnected during an attempt.
class HeldConnector final : public IRpcClientConnector, public Waitable {
public:
    Result connectToServer(std::chrono::milliseconds) override
    {
        change([&] { m_connecting = true; });
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_disconnected; }) ? Result::Stopped : Result::Failure;
    }
    Result subscribeToStatus(std::chrono::milliseconds) override { return Result::Success; }
    void disconnect() override
    {
        change([&] { m_disconnected = true; });
    }
    bool waitConnecting() const
    {
        return waitUntil([&] { return m_connecting; });
    }

private:
    bool m_connecting = false;
    bool m_disconnected = false;
};

// The records of events the machine could not take: dropped, or led to a state that is gone.
std::vector<std::string> refusedEvents(const Logger::ScopedRecordCapture& capture)
{
    std::vector<std::string> refused;
    for (const auto& record : capture.records()) {
        if (record.message.starts_with("No transition") || record.message.starts_with("Bad transition")) {
            refused.push_back(record.message);
        }
    }
    return refused;
}

class ServiceMachineTest : public testing::Test {
protected:
    // The seven states over this fixture's fakes, for the machine of `machineController`.
    ServiceStates makeStates(const std::shared_ptr<Application::States::IStateController>& machineController,
                             const std::shared_ptr<IRpcClientConnector>& machineConnector)
    {
        return makeServiceStates(machineController, process, client, machineConnector, dataProvider, composer, restartTimer,
                                 config);
    }

    void build(std::shared_ptr<IRpcClientConnector> machineConnector = nullptr)
    {
        if (!machineConnector) {
            machineConnector = connector;
        }
        auto states = makeStates(controller, machineConnector);
        switcher = StateSwitcher::create(controller, std::move(states), machineConnector, statistics, clock);
        controller->addObserver(recorder);
        service = std::make_unique<RpcService>(composer, switcher);
        service->addObserver(serviceObserver);
        controller->wait();
        recorder->clear();
    }

    // The machine's queue may still be walking when a test ends; its states write into this
    // fixture's journal, so the walk is brought to rest before the fixture goes.
    void TearDown() override
    {
        service.reset();
        switcher.reset();
        settle();
    }

    // Lets the service go as the calls manager does, whose service is the switcher's only owner.
    void release()
    {
        switcher.reset();
        service.reset();
    }

    // Lets the machine finish what the last event started.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            controller->wait();
        }
    }

    void startToRunning()
    {
        service->start();
        ASSERT_TRUE(recorder->waitFor(S::Running));
        settle();
        recorder->clear();
        journal.clear();
    }

    Logger::ScopedRecordCapture capture;
    Journal journal;
    std::shared_ptr<Application::States::IStateController> controller = Application::States::CreateStateController();
    std::shared_ptr<FakeProcess> process = std::make_shared<FakeProcess>(journal);
    std::shared_ptr<FakeClientControl> client = std::make_shared<FakeClientControl>(journal);
    std::shared_ptr<FakeConnector> connector = std::make_shared<FakeConnector>(journal);
    std::shared_ptr<FakeDataProvider> dataProvider = std::make_shared<FakeDataProvider>(journal);
    std::shared_ptr<FakeConfig> config = std::make_shared<FakeConfig>(journal);
    std::shared_ptr<FakeTimer> restartTimer = std::make_shared<FakeTimer>();
    std::shared_ptr<FakeStatistics> statistics = std::make_shared<FakeStatistics>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ServiceStateObserverComposer> composer = std::make_shared<ServiceStateObserverComposer>();
    std::shared_ptr<StateRecorder> recorder = std::make_shared<StateRecorder>();
    std::shared_ptr<ServiceObserver> serviceObserver = std::make_shared<ServiceObserver>();
    std::shared_ptr<StateSwitcher> switcher;
    std::unique_ptr<RpcService> service;
};

TEST_F(ServiceMachineTest, StartWalksUpToRunningAndReportsTheStartTime)
{
    build();
    service->start();
    ASSERT_TRUE(recorder->waitFor(S::Running));
    settle();
    EXPECT_THAT(recorder->entered(), ElementsAre("RunRpcServer", "RunRpcClient", "Running"));
    EXPECT_THAT(journal.entries(), ElementsAre("process.start", "client.start", "connector.connect", "connector.subscribe"));
    EXPECT_EQ(connector->connectTimeout(), 5000ms);
    EXPECT_EQ(connector->subscribeTimeout(), 30000ms);
    EXPECT_THAT(serviceObserver->states.entries(), ElementsAre("Running"));
    ASSERT_EQ(statistics->reports().size(), 1u);
    EXPECT_FALSE(statistics->reports()[0].failed);
}

TEST_F(ServiceMachineTest, StartTimeIsMeasuredFromTheEntryOfRunRpcServer)
{
    // The clock moves while the client connects, that is after the entry of RunRpcServer.
    class SlowConnector final : public IRpcClientConnector {
    public:
        SlowConnector(std::shared_ptr<FakeClock> clock)
            : m_clock(std::move(clock))
        {
        }
        Result connectToServer(std::chrono::milliseconds) override
        {
            m_clock->advance(1234567890ns);
            return Result::Success;
        }
        Result subscribeToStatus(std::chrono::milliseconds) override { return Result::Success; }
        void disconnect() override {}

    private:
        std::shared_ptr<FakeClock> m_clock;
    };
    auto slow = std::make_shared<SlowConnector>(clock);
    auto machine = Application::States::CreateStateController();
    auto states = makeStates(machine, slow);
    auto slowSwitcher = StateSwitcher::create(machine, std::move(states), slow, statistics, clock);
    slowSwitcher->startSwitcher();
    ASSERT_TRUE(statistics->waitReports(1));
    EXPECT_THAT(statistics->reports(), ElementsAre(FakeStatistics::Report{1234, false}));
    slowSwitcher.reset();
    machine->wait();
}

TEST_F(ServiceMachineTest, StopWalksDownAndTellsObserversStopped)
{
    build();
    startToRunning();
    service->stop();
    ASSERT_TRUE(recorder->waitFor(S::NotRunning));
    settle();
    EXPECT_THAT(recorder->entered(), ElementsAre("StopRpcClient", "StopRpcServer", "NotRunning"));
    EXPECT_THAT(journal.entries(), ElementsAre("connector.disconnect", "data.stop", "client.stop", "process.stop"));
    EXPECT_THAT(serviceObserver->states.entries(), ElementsAre("Running", "Stopped"));
}

// A process that does not start (no start in 10 s, no port through bootstrap: the process object
// then answers false) is stopped, and the machine restarts on the next port after the timer.
class FailedStartsTest : public ServiceMachineTest, public testing::WithParamInterface<int> {};

TEST_P(FailedStartsTest, EveryFailedStartRestartsOnTheNextPortAndOneFailureIsReported)
{
    const int failures = GetParam();
    build();
    for (int attempt = 0; attempt < failures; ++attempt) {
        process->scriptStarts({false});
    }
    service->start();
    for (int attempt = 1; attempt <= failures; ++attempt) {
        ASSERT_TRUE(recorder->waitFor(S::NotRunning, attempt));
        settle();
        ASSERT_TRUE(restartTimer->waitStarts(attempt));
        EXPECT_EQ(journal.count("config.next"), static_cast<std::size_t>(attempt));
        EXPECT_EQ(journal.count("process.stop"), static_cast<std::size_t>(attempt));
        EXPECT_TRUE(restartTimer->fire());
    }
    ASSERT_TRUE(recorder->waitFor(S::Running));
    settle();
    std::vector<std::string> expected;
    for (int attempt = 0; attempt < failures; ++attempt) {
        expected.insert(expected.end(), {"Restarting", "NotRunning"});
    }
    expected.insert(expected.end(), {"RunRpcServer", "RunRpcClient", "Running"});
    EXPECT_THAT(recorder->entered(), ElementsAreArray(expected));
    EXPECT_EQ(journal.count("process.start"), static_cast<std::size_t>(failures + 1));
    EXPECT_THAT(statistics->reports(), ElementsAre(FakeStatistics::Report{0, true}, FakeStatistics::Report{0, false}));
    EXPECT_EQ(capture.withCategory("RunRpcServerState").size(), static_cast<std::size_t>(failures));
}

INSTANTIATE_TEST_SUITE_P(Series, FailedStartsTest, testing::Values(1, 3));

TEST_F(ServiceMachineTest, ClientThatCannotConnectInFiveAttemptsRestartsTheService)
{
    build();
    connector->scriptConnects({Result::Failure, Result::Failure, Result::Failure, Result::Failure, Result::Failure});
    service->start();
    ASSERT_TRUE(recorder->waitFor(S::NotRunning));
    settle();
    EXPECT_THAT(recorder->entered(), ElementsAre("RunRpcServer", "StopRpcServer", "Restarting", "NotRunning"));
    std::vector<std::string> expected{"process.start", "client.start"};
    for (int attempt = 0; attempt < 5; ++attempt) {
        expected.insert(expected.end(), {"connector.connect", "client.stop", "client.start"});
    }
    expected.insert(expected.end(), {"client.stop", "process.stop", "config.next"});
    EXPECT_THAT(journal.entries(), ElementsAreArray(expected));
    EXPECT_THAT(statistics->reports(), ElementsAre(FakeStatistics::Report{0, true}));

    restartTimer->fire();
    ASSERT_TRUE(recorder->waitFor(S::Running));
}

TEST_F(ServiceMachineTest, ConnectorStoppedDuringConnectionCountsAsDone)
{
    build();
    connector->scriptConnects({Result::Stopped});
    service->start();
    ASSERT_TRUE(recorder->waitFor(S::Running));
    settle();
    EXPECT_EQ(journal.count("connector.subscribe"), 0u);
    EXPECT_EQ(capture.withCategory("RunRpcClientState").size(), 1u);
}

TEST_F(ServiceMachineTest, FailedStatusSubscriptionRestartsTheServiceInsteadOfStayingWithoutClient)
{
    build();
    connector->scriptSubscribes({Result::Failure});
    service->start();
    ASSERT_TRUE(recorder->waitFor(S::NotRunning));
    settle();
    EXPECT_THAT(recorder->entered(), ElementsAre("RunRpcServer", "StopRpcServer", "Restarting", "NotRunning"));
    restartTimer->fire();
    ASSERT_TRUE(recorder->waitFor(S::Running));
}

TEST_F(ServiceMachineTest, ProcessThatEndsWhileRunningIsRestartedAtOnceOnTheSamePort)
{
    build();
    startToRunning();
    process->report(ServiceState::Stopped);
    ASSERT_TRUE(recorder->waitFor(S::Running));
    settle();
    EXPECT_THAT(recorder->entered(), ElementsAre("StopRpcClient", "StopRpcServer", "RunRpcServer", "RunRpcClient", "Running"));
    EXPECT_EQ(journal.count("config.next"), 0u);
    EXPECT_EQ(restartTimer->starts(), 0);
    EXPECT_THAT(serviceObserver->states.entries(), ElementsAre("Running", "Stopped", "Running"));
    // The start was reported once; the restart sends nothing.
    EXPECT_EQ(statistics->reports().size(), 1u);
}

TEST_F(ServiceMachineTest, RestartServiceFromRunningPassesThroughRestartingAndReportsTheNextStart)
{
    build();
    startToRunning();
    controller->processEvent(E::RestartService);
    ASSERT_TRUE(recorder->waitFor(S::NotRunning));
    settle();
    EXPECT_THAT(recorder->entered(), ElementsAre("StopRpcClient", "StopRpcServer", "Restarting", "NotRunning"));
    restartTimer->fire();
    ASSERT_TRUE(recorder->waitFor(S::Running));
    settle();
    // Restarting after a success sends no failure; the next success is reported again.
    EXPECT_EQ(statistics->reports().size(), 2u);
    EXPECT_FALSE(statistics->reports()[1].failed);
}

TEST_F(ServiceMachineTest, EventsAStateDoesNotAcceptAreDropped)
{
    const auto dropped = [this](const std::string& state, int event) {
        const auto text = "No transition, current state: " + state + ", event " + std::to_string(event);
        const auto records = capture.withCategory("StateController");
        return std::count_if(records.begin(), records.end(), [&](const auto& record) { return record.message == text; });
    };
    build();
    startToRunning();
    controller->processEvent(E::RunService);
    settle();
    EXPECT_TRUE(recorder->entered().empty());
    EXPECT_EQ(dropped("Running", 1), 1);

    service->stop();
    ASSERT_TRUE(recorder->waitFor(S::NotRunning));
    settle();
    recorder->clear();
    for (const auto event : {E::RestartRpcClient, E::RestartRpcServer, E::StopService}) {
        controller->processEvent(event);
    }
    settle();
    EXPECT_TRUE(recorder->entered().empty());
    EXPECT_EQ(dropped("NotRunning", 4), 1);
    EXPECT_EQ(dropped("NotRunning", 3), 1);
    EXPECT_EQ(dropped("NotRunning", 2), 1);
}

TEST_F(ServiceMachineTest, StopDuringTheRestartDelayKeepsTheServiceDownUntilTheNextStart)
{
    build();
    process->scriptStarts({false});
    service->start();
    ASSERT_TRUE(recorder->waitFor(S::NotRunning));
    settle();
    service->stop();
    settle();
    recorder->clear();
    journal.clear();
    ASSERT_TRUE(restartTimer->fire());
    ASSERT_TRUE(recorder->waitFor(S::NotRunning));
    settle();
    EXPECT_THAT(recorder->entered(), ElementsAre("RunRpcServer", "StopRpcServer", "NotRunning"));
    EXPECT_THAT(journal.entries(), ElementsAre("process.start", "process.stop"));
    EXPECT_TRUE(serviceObserver->states.entries().empty());
    EXPECT_THAT(refusedEvents(capture), testing::IsEmpty());

    service->start();
    ASSERT_TRUE(recorder->waitFor(S::Running));
}

// How the owner lets a running service go: the calls manager stops it and then releases it, or
// releases it at once; StopService asked for twice must still walk the machine down once.
enum class BeforeRelease { Nothing, ServiceStop, SwitcherStopTwice };

std::string beforeReleaseName(const testing::TestParamInfo<BeforeRelease>& info)
{
    constexpr std::array names{"Nothing", "ServiceStop", "SwitcherStopTwice"};
    return names[static_cast<std::size_t>(info.param)];
}

class ReleasingTheServiceTest : public ServiceMachineTest, public testing::WithParamInterface<BeforeRelease> {};

TEST_P(ReleasingTheServiceTest, WalksTheRunningMachineDownThroughStopRpcServer)
{
    build();
    startToRunning();
    switch (GetParam()) {
    case BeforeRelease::Nothing:
        break;
    case BeforeRelease::ServiceStop:
        service->stop();
        break;
    case BeforeRelease::SwitcherStopTwice:
        switcher->stopSwitcher();
        switcher->stopSwitcher();
        break;
    }
    release();
    ASSERT_TRUE(recorder->waitFor(S::NotRunning));
    settle();
    EXPECT_THAT(recorder->entered(), ElementsAre("StopRpcClient", "StopRpcServer", "NotRunning"));
    EXPECT_EQ(journal.count("process.stop"), 1u);
    EXPECT_EQ(journal.count("process.start"), 0u);
    EXPECT_THAT(serviceObserver->states.entries(), ElementsAre("Running", "Stopped"));
    EXPECT_THAT(refusedEvents(capture), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Owners, ReleasingTheServiceTest,
                         testing::Values(BeforeRelease::Nothing, BeforeRelease::ServiceStop, BeforeRelease::SwitcherStopTwice),
                         beforeReleaseName);

TEST_F(ServiceMachineTest, ReleasingTheServiceRightAfterItsStartStillStopsTheProcessItStarts)
{
    build();
    service->start();
    release();
    ASSERT_TRUE(recorder->waitFor(S::NotRunning));
    settle();
    const auto entered = recorder->entered();
    ASSERT_FALSE(entered.empty());
    EXPECT_EQ(entered.front(), "RunRpcServer");
    EXPECT_THAT(std::vector(entered.end() - 2, entered.end()), ElementsAre("StopRpcServer", "NotRunning"));
    EXPECT_EQ(journal.count("process.start"), 1u);
    EXPECT_EQ(journal.count("process.stop"), 1u);
    EXPECT_THAT(refusedEvents(capture), testing::IsEmpty());
}

TEST_F(ServiceMachineTest, ReleasingTheServiceWhileTheClientConnectsEndsTheAttemptAndStopsTheProcess)
{
    auto held = std::make_shared<HeldConnector>();
    build(held);
    service->start();
    ASSERT_TRUE(held->waitConnecting());
    release();
    ASSERT_TRUE(recorder->waitFor(S::NotRunning));
    settle();
    EXPECT_THAT(recorder->entered(),
                ElementsAre("RunRpcServer", "RunRpcClient", "Running", "StopRpcClient", "StopRpcServer", "NotRunning"));
    EXPECT_EQ(journal.count("process.stop"), 1u);
    EXPECT_THAT(refusedEvents(capture), testing::IsEmpty());
}

TEST_F(ServiceMachineTest, ServiceStartsAndStopsOncePerPair)
{
    build();
    EXPECT_TRUE(service->stop());
    settle();
    EXPECT_TRUE(recorder->entered().empty());
    EXPECT_TRUE(service->start());
    EXPECT_TRUE(service->start());
    ASSERT_TRUE(recorder->waitFor(S::Running));
    settle();
    EXPECT_EQ(journal.count("process.start"), 1u);
}

// The status stream follows a real connector over a mocked RPC client; a broken stream restarts
// the client alone.
TEST_F(ServiceMachineTest, BrokenStatusStreamRestartsTheClient)
{
    auto calls = std::make_shared<CallsThreadScheduler>();
    auto params = SdkParamsProvider::create(calls);
    auto grpc = std::make_shared<testing::NiceMock<MockGrpcClient>>();
    std::mutex streamsMutex;
    std::vector<calls::sdk::Callback<calls::sdk::StatusNotification>> streams;
    std::vector<std::thread> answers;
    ON_CALL(*grpc, getStatus).WillByDefault([&](auto, calls::sdk::Callback<calls::sdk::StatusNotification> callback) {
        answers.emplace_back([callback] { callback(calls::sdk::StatusNotification{}); });
        return 1;
    });
    ON_CALL(*grpc, subscribeToStatusStream)
        .WillByDefault([&](auto, calls::sdk::Callback<calls::sdk::StatusNotification> callback) {
            {
                std::lock_guard lock(streamsMutex);
                streams.push_back(callback);
            }
            answers.emplace_back([callback] { callback(fullStatus()); });
            return 2;
        });
    auto realConnector =
        RpcClientConnector::create(grpc, std::make_shared<LoggedUsers>(), controller, std::make_shared<FakeTimer>(), params, 1ms);
    build(realConnector);
    startToRunning();

    calls::sdk::StatusNotification broken;
    broken.apiError = calls::sdk::result::ServiceStopped;
    {
        std::lock_guard lock(streamsMutex);
        streams.back()(broken);
    }
    ASSERT_TRUE(recorder->waitFor(S::Running));
    settle();
    EXPECT_THAT(recorder->entered(), ElementsAre("StopRpcClient", "RunRpcClient", "Running"));
    EXPECT_EQ(journal.count("process.start"), 0u);
    EXPECT_EQ(realConnector->state(), RpcClientConnector::ConnectorState::Subscribed);
    switcher.reset();
    service.reset();
    for (auto& answer : answers) {
        answer.join();
    }
    calls->stop();
}

TEST(StateSwitcherTest, RefusesAnIncompleteOrBrokenStateMap)
{
    Journal journal;
    auto controller = Application::States::CreateStateController();
    auto connector = std::make_shared<FakeConnector>(journal);
    auto statistics = std::make_shared<FakeStatistics>();
    auto clock = std::make_shared<FakeClock>();
    const auto complete = [] {
        ServiceStates states;
        for (std::uint64_t id = 0; id <= 6; ++id) {
            states.emplace(StateId{id}, std::make_shared<Application::States::BaseState>(StateId{id}, "state"));
        }
        return states;
    };
    struct Case {
        const char* message;
        std::function<void(ServiceStates&)> spoil;
    };
    const std::vector<Case> cases{
        {"StateSwitcher: states is empty!", [](ServiceStates& states) { states.clear(); }},
        {"StateSwitcher: not all states declared or wrong order", [](ServiceStates& states) { states.erase(StateId{3}); }},
        {"StateSwitcher: not all states declared or wrong order",
         [](ServiceStates& states) {
             states.emplace(StateId{7}, std::make_shared<Application::States::BaseState>(StateId{7}, "extra"));
         }},
        {"StateSwitcher: state is empty!", [](ServiceStates& states) { states[StateId{5}] = nullptr; }},
    };
    for (const auto& testCase : cases) {
        auto states = complete();
        testCase.spoil(states);
        try {
            StateSwitcher::create(controller, std::move(states), connector, statistics, clock);
            ADD_FAILURE() << "accepted: " << testCase.message;
        } catch (const Utilities::CheckException& error) {
            EXPECT_STREQ(error.what(), testCase.message);
        }
    }
}

TEST(RestartingStateTest, TwoEntriesSwitchThePortTwiceAndPostOneRunService)
{
    Journal journal;
    auto controller = std::make_shared<PostedEvents>();
    auto timer = std::make_shared<FakeTimer>();
    RestartingState restarting(controller, timer, std::make_shared<FakeConfig>(journal));
    restarting.onEnter();
    restarting.onEnter();
    EXPECT_EQ(journal.count("config.next"), 2u);
    EXPECT_EQ(timer->stops(), 2);
    EXPECT_TRUE(timer->fire());
    EXPECT_FALSE(timer->fire());
    EXPECT_THAT(controller->events(), ElementsAre(E::RunService));
}

TEST(RunRpcServerStateTest, OnlyAStoppedProcessAsksForAServerRestartAndOnlyWhileTheMachineLives)
{
    Journal journal;
    auto process = std::make_shared<FakeProcess>(journal);
    auto controller = std::make_shared<PostedEvents>();
    auto state = RunRpcServerState::create(process, controller);
    process->report(ServiceState::Running);
    process->report(ServiceState::Stopped);
    EXPECT_THAT(controller->events(), ElementsAre(E::RestartRpcServer));
    controller.reset();
    process->report(ServiceState::Stopped);
}

TEST(RunRpcServerStateTest, TheEndOfAProcessTheMachineStoppedAsksForNoRestart)
{
    Journal journal;
    auto process = std::make_shared<FakeProcess>(journal);
    auto controller = std::make_shared<PostedEvents>();
    auto stoppedByMachine = std::make_shared<std::atomic<bool>>(false);
    auto run = RunRpcServerState::create(process, controller, stoppedByMachine);
    StopRpcServerState stop(process, stoppedByMachine);
    run->onEnter();
    stop.onEnter();
    EXPECT_TRUE(controller->events().empty());

    // Started again, a process that ends by itself is restarted.
    run->onEnter();
    process->report(ServiceState::Stopped);
    EXPECT_THAT(controller->events(), ElementsAre(E::RestartRpcServer));
}

TEST(RunRpcServerStateTest, FailedStartStopsTheProcessPostsOneRestartAndAborts)
{
    Journal journal;
    auto process = std::make_shared<FakeProcess>(journal);
    process->scriptStarts({false});
    auto controller = std::make_shared<PostedEvents>();
    auto state = RunRpcServerState::create(process, controller);
    EXPECT_THROW(state->onEnter(), Utilities::CheckException);
    EXPECT_THAT(journal.entries(), ElementsAre("process.start", "process.stop"));
    EXPECT_THAT(controller->events(), ElementsAre(E::RestartService));
}

TEST(ServiceStateConstructionTest, EveryStateRefusesAMissingCollaborator)
{
    Journal journal;
    auto controller = std::make_shared<PostedEvents>();
    std::weak_ptr<Application::States::IStateController> gone;
    auto client = std::make_shared<FakeClientControl>(journal);
    auto connector = std::make_shared<FakeConnector>(journal);
    EXPECT_EQ(checkMessage([&] { RunRpcServerState(nullptr, controller); }), "RunRpcServerState: rpcServer is empty");
    EXPECT_EQ(checkMessage([&] { RunRpcServerState(std::make_shared<FakeProcess>(journal), gone); }),
              "RunRpcServerState: stateController is empty");
    EXPECT_EQ(checkMessage([&] { StopRpcServerState(nullptr); }), "StopRpcServerState: rpcServer is empty");
    EXPECT_EQ(checkMessage([&] { RunRpcClientState(nullptr, controller, connector, 1ms); }),
              "RunRpcClientState: grpcClientControl is empty!");
    EXPECT_EQ(checkMessage([&] { RunRpcClientState(client, gone, connector, 1ms); }),
              "RunRpcClientState: stateController is empty!");
    EXPECT_EQ(checkMessage([&] { RunRpcClientState(client, controller, nullptr, 1ms); }),
              "RunRpcClientState: rpcClientConnector is empty!");
    EXPECT_EQ(checkMessage([&] { StopRpcClientState(nullptr, connector, std::make_shared<FakeDataProvider>(journal)); }),
              "StopRpcClientState: rpcClient is empty!");
    EXPECT_EQ(checkMessage([&] { StopRpcClientState(client, nullptr, std::make_shared<FakeDataProvider>(journal)); }),
              "StopRpcClientState: rpcClientConnector is empty!");
    EXPECT_EQ(checkMessage([&] { RunningState(nullptr); }), "RunningState: observerComposer is empty!");
    EXPECT_EQ(
        checkMessage([&] { RestartingState(nullptr, std::make_shared<FakeTimer>(), std::make_shared<FakeConfig>(journal)); }),
        "RestartingState: stateController is empty!");
    EXPECT_EQ(checkMessage([&] { RestartingState(controller, nullptr, std::make_shared<FakeConfig>(journal)); }),
              "RestartingState: timer is empty!");
    EXPECT_EQ(checkMessage([&] { RestartingState(controller, std::make_shared<FakeTimer>(), nullptr); }),
              "RestartingState: config is empty!");
}

} // namespace

// The call side, the data provider and the authorizer over a real link to a service end on
// 127.0.0.1: logins, data requests and a call from its start to its end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "call_support.h"
#include "calls_thread_scheduler.h"
#include "calls/authorizer.h"
#include "calls/call_initiator.h"
#include "calls/rpc_data_provider.h"
#include "foundation/scheduler.h"
#include "foundation/scheduler_based_timer.h"
#include "messenger_mocks.h"
#include "rpc/server.h"

namespace CallsTest {
namespace {

using testing::_;
using SessionState = OvTypes::Calls::SessionState;
using ServiceType = Calls::Native::StaticConfig::ServiceType;

class Constants final : public Calls::Native::StaticConfig::IConstantsProvider {
public:
    std::string_view appKey() const override { return "LINKKEY"; }
};

// Events of the service end, waited for by the test.
template <class Event>
class Received : public Waitable {
public:
    std::function<void(const Event&)> sink()
    {
        return [this](const Event& event) { change([&] { m_events.push_back(event); }); };
    }
    Event waitFirst()
    {
        EXPECT_TRUE(waitUntil([&] { return !m_events.empty(); }));
        std::lock_guard lock(m_mutex);
        return m_events.empty() ? Event{} : m_events.front();
    }

private:
    std::vector<Event> m_events;
};

class LinkCallsTest : public testing::Test {
protected:
    LinkCallsTest()
    {
        server.subscribe(logins.sink());
        server.subscribe(newCalls.sink());
        server.subscribe(ends.sink());
        server.subscribe(tokens.sink());
        server.start();
        calls::sdk::Config config;
        config.port = server.getPort();
        client = std::make_shared<calls::sdk::Client>(config);
        client->start();

        stateStorage->attachObserver(kUser, stateObserver, 1);
        initiator = Calls::Native::CallInitiator::create(callsThread, client, stateStorage, notificationsStorage, stateController,
                                                         timers, ServiceType::Main);
        dataProvider = Calls::Native::RpcDataProvider::create(
            callsThread, std::make_shared<Constants>(), client, stateController, notificationsStorage, initiator,
            timers->createTimer(std::chrono::milliseconds(300), Utilities::Timers::ITimer::WorkMode::SingleShot));
        authorizer = Calls::Native::Authorizer::create(client, dataProvider);
        // As the service state machine and the connector report a service that came up.
        initiator->onServerStateChanged(Calls::Native::ServiceState::Running);
        dataProvider->onServerStateChanged(Calls::Native::ServiceState::Running);
        callsThread->invokeInCallsThread([this] { authorizer->onSdkParamChanged(Calls::SdkParamId::ServiceConnected, true); });
    }

    ~LinkCallsTest() override
    {
        client->stop();
        callsThread->stop();
        server.stop();
    }

    template <class F>
    auto onCallsThread(F f)
    {
        std::promise<decltype(f())> result;
        callsThread->invokeInCallsThread([&] { result.set_value(f()); });
        auto future = result.get_future();
        EXPECT_EQ(future.wait_for(kWait), std::future_status::ready);
        return future.get();
    }

    static constexpr OvTypes::ContactId kUser{7};

    calls::sdk::Server server{calls::sdk::Config{}};
    Received<calls::sdk::LoginRequestEvent> logins;
    Received<calls::sdk::NewCallRequestEvent> newCalls;
    Received<calls::sdk::EndCallRequestEvent> ends;
    Received<calls::sdk::CallTokenDataEvent> tokens;
    std::shared_ptr<calls::sdk::Client> client;
    std::shared_ptr<Calls::Native::CallsThreadScheduler> callsThread = std::make_shared<Calls::Native::CallsThreadScheduler>();
    std::shared_ptr<Utilities::Timers::SchedulerBasedTimerFactory> timers =
        std::make_shared<Utilities::Timers::SchedulerBasedTimerFactory>(std::make_shared<Utilities::Scheduler>());
    std::shared_ptr<Calls::Native::CallStateStorage> stateStorage = std::make_shared<Calls::Native::CallStateStorage>();
    std::shared_ptr<Calls::Native::CallNotificationsStorage> notificationsStorage =
        std::make_shared<Calls::Native::CallNotificationsStorage>();
    std::shared_ptr<RecordingStateController> stateController = std::make_shared<RecordingStateController>();
    std::shared_ptr<testing::NiceMock<MockCallStateObserver>> stateObserver =
        std::make_shared<testing::NiceMock<MockCallStateObserver>>();
    std::shared_ptr<Calls::Native::CallInitiator> initiator;
    std::shared_ptr<Calls::Native::RpcDataProvider> dataProvider;
    std::shared_ptr<Calls::Native::Authorizer> authorizer;
};

TEST_F(LinkCallsTest, ALoginReachesTheServiceAndIsAnswered)
{
    std::promise<Calls::AuthorizationResult> answer;
    authorizer->login(kUser, "user-token", [&](Calls::AuthorizationResult result) { answer.set_value(result); });
    const auto login = logins.waitFirst();
    EXPECT_EQ(login.userId, "7");
    ASSERT_TRUE(login.token);
    EXPECT_EQ(login.token->token, "user-token");
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(future.get(), Calls::AuthorizationResult::Success);
}

TEST_F(LinkCallsTest, TheServicesTokenRequestIsAnsweredFromTheUsersProvider)
{
    auto provider = std::make_shared<testing::NiceMock<MockCallsDataProvider>>();
    EXPECT_CALL(*provider, requestCallToken(true, _)).WillOnce([](bool, std::function<void(Calls::CallsConfiguration)> give) {
        give({"call-token", "https://calls.example.test/api", Calls::SessionInfo{"key", 3}});
    });
    authorizer->initUser(kUser, provider);
    server.setNeedCallToken("data-1", "7", true);
    const auto token = tokens.waitFirst();
    EXPECT_EQ(token.userId, "7");
    EXPECT_EQ(token.host, "calls.example.test");
    EXPECT_EQ(token.token, "call-token");
    EXPECT_EQ(token.appKey, "LINKKEY");
    EXPECT_EQ(token.sessionInfo, (calls::sdk::SessionInfo{"key", 3}));
}

TEST_F(LinkCallsTest, AStartedCallIsFollowedUntilItEnds)
{
    std::promise<Calls::StreamId> started;
    std::promise<void> finished;
    EXPECT_CALL(*stateObserver, onTryCall(OvTypes::Calls::CallTarget(OvTypes::ContactId{3}), true));
    EXPECT_CALL(*stateObserver, onCallStarted(1, "call-1", SessionState::InCall, _))
        .WillOnce([&](Calls::StreamId streamId, auto, auto, auto) { started.set_value(streamId); });
    EXPECT_CALL(*stateObserver, onCallFinished(1, SessionState::InCall, OvTypes::Calls::PostCallAction::None, "call-1"))
        .WillOnce([&] { finished.set_value(); });

    std::promise<Calls::OperationResult> answered;
    const auto sent = onCallsThread(
        [&] { return initiator->callToUser(kUser, 3, {}, [&](Calls::OperationResult result) { answered.set_value(result); }); });
    EXPECT_EQ(sent.code, Calls::OperationResult::Success);
    const auto request = newCalls.waitFirst();
    EXPECT_EQ(request.userId, "7");
    EXPECT_EQ(request.peerId, "3");
    auto answer = answered.get_future();
    ASSERT_EQ(answer.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(answer.get(), (Calls::OperationResult{Calls::OperationResult::Success, 0, 1}));

    server.setCallStarted(request.reqId, "call-1", calls::sdk::CallSessionState::MainCall);
    ASSERT_EQ(started.get_future().wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(onCallsThread([&] { return initiator->getUserIdByCallId("call-1"); }), kUser);

    std::promise<Calls::OperationResult> ended;
    onCallsThread([&] { return initiator->endCall(Calls::StreamId{1}, [&](Calls::OperationResult r) { ended.set_value(r); }); });
    const auto end = ends.waitFirst();
    EXPECT_EQ(end.callKey.key, request.reqId);
    EXPECT_FALSE(end.callKey.isCallId);
    auto endAnswer = ended.get_future();
    ASSERT_EQ(endAnswer.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(endAnswer.get().code, Calls::OperationResult::Success);

    server.setCallEnded(request.reqId, "call-1", calls::sdk::CallTerminationSide::Client);
    ASSERT_EQ(finished.get_future().wait_for(kWait), std::future_status::ready);
}

} // namespace
} // namespace CallsTest

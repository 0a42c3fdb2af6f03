// How operations end: cancelled, stopped, at their time-to-live, or with the service.
#include "harness.h"

using namespace calls::sdk;
using namespace std::chrono_literals;

namespace rudiv::rpc::test {
namespace {

template <class Notification>
struct Followed {
    std::shared_ptr<Inbox<Notification>> inbox = Inbox<Notification>::make();
    std::shared_ptr<Flag> released = std::make_shared<Flag>();
    std::uint64_t id = 0;

    Callback<Notification> callback()
    {
        return [sink = inbox->sink(), probe = std::make_shared<ReleaseProbe>(released)](const Notification& item) { sink(item); };
    }
};

class LifecycleTest : public LinkTest {};

TEST_F(LifecycleTest, CancellingAStreamReleasesItsCallbackQuietly)
{
    startLink();
    Followed<StatusNotification> status;
    status.id = m_client->subscribeToStatusStream({}, status.callback());
    ASSERT_TRUE(status.inbox->waitFor(1));

    m_client->cancelOperation(status.id);
    ASSERT_TRUE(status.released->wait());
    m_server->setHealthy(true);

    // The callback is gone, so nothing can follow; and the cancellation itself reported nothing.
    EXPECT_EQ(status.inbox->size(), 1u);
}

TEST_F(LifecycleTest, StoppingTheClientReleasesEveryCallback)
{
    makeServer();
    // A service that never answers keeps this request under way.
    m_server->subscribe(std::function<void(const GetInternalParamsRequestEvent&)>([](const auto&) {}));
    auto calls = listen<NewCallRequestEvent>();
    startLink();
    StartEmptyCallArgs call;
    call.userId = "7";
    const auto started = answerOf<StartCallResponse>([&](auto sink) { return m_client->startEmptyCall(call, sink); });

    Followed<StatusNotification> status;
    Followed<CallNotification> callStream;
    Followed<DataNotification> data;
    Followed<GetInternalParamsResponse> params;
    ASSERT_NE(m_client->subscribeToStatusStream({}, status.callback()), 0u);
    ASSERT_NE(m_client->subscribeToCallStream({started.requestId, std::nullopt}, callStream.callback()), 0u);
    ASSERT_NE(m_client->setupDataChannel(data.callback()), 0u);
    ASSERT_NE(m_client->getInternalParams({}, params.callback()), 0u);
    ASSERT_TRUE(status.inbox->waitFor(1));

    m_client->stop();

    for (const auto* flag : {status.released.get(), callStream.released.get(), data.released.get(), params.released.get()})
        EXPECT_TRUE(flag->raised());
    EXPECT_EQ(status.inbox->size(), 1u);
    EXPECT_EQ(params.inbox->size(), 0u);
    // A stopped client issues nothing.
    EXPECT_EQ(m_client->getStatus({}, [](const StatusNotification&) {}), 0u);
}

TEST_F(LifecycleTest, StatusStreamEndsAtItsTimeToLiveAndResubscribingRecovers)
{
    makeServer();
    m_server->start();
    Config config = clientConfig();
    config.statusStreamTimeToLive = 300ms;
    m_client = makeClient(config);

    Followed<StatusNotification> first;
    ASSERT_NE(m_client->subscribeToStatusStream({}, first.callback()), 0u);
    ASSERT_TRUE(first.released->wait());
    ASSERT_GE(first.inbox->size(), 1u);
    EXPECT_EQ(first.inbox->items().back().apiError, result::TimeToLiveExpired);

    // What changes while nobody listens is in the next first status.
    m_server->setSpeakerVolume({0, 100, 30, true});
    auto second = Inbox<StatusNotification>::make();
    ASSERT_NE(m_client->subscribeToStatusStream({}, second->sink()), 0u);
    ASSERT_TRUE(second->waitFor(1));
    EXPECT_EQ(second->at(0).speakerVolume, (VolumeInfo{0, 100, 30, true}));
}

TEST_F(LifecycleTest, CallStreamTimeToLiveLosesNothing)
{
    makeServer();
    auto calls = listen<NewCallRequestEvent>();
    m_server->start();
    Config config = clientConfig();
    config.callSessionStreamTimeToLive = 300ms;
    m_client = makeClient(config);
    StartCallToPeerArgs args;
    args.userId = "7";
    args.peerId = "8";
    const auto started = answerOf<StartCallResponse>([&](auto sink) { return m_client->startCallToUser(args, sink); });
    m_server->setCallStarted(started.requestId, "call-1", CallSessionState::MainCall);

    Followed<CallNotification> first;
    ASSERT_NE(m_client->subscribeToCallStream({started.requestId, std::nullopt}, first.callback()), 0u);
    ASSERT_TRUE(first.released->wait());
    ASSERT_GE(first.inbox->size(), 1u);
    EXPECT_EQ(first.inbox->items().back().apiError, result::TimeToLiveExpired);

    m_server->setCallOnHold("call-1", true);
    auto again = Inbox<CallNotification>::make();
    ASSERT_NE(m_client->subscribeToCallStream({started.requestId, std::nullopt}, again->sink()), 0u);
    ASSERT_TRUE(again->waitFor(1));
    const CallNotification replayed = again->at(0);
    ASSERT_TRUE(replayed.event);
    const auto& state = std::get<CallState>(*replayed.event);
    EXPECT_EQ(state.sessionState, CallSessionState::MainCall);
    EXPECT_EQ(state.holdState, 2);
}

TEST_F(LifecycleTest, StoppingTheServiceEndsEveryStreamAndWaitingAnswer)
{
    makeServer();
    auto requests = Inbox<GetInternalParamsRequestEvent>::make();
    m_server->subscribe(std::function<void(const GetInternalParamsRequestEvent&)>(requests->sink()));
    startLink();

    auto status = Inbox<StatusNotification>::make();
    auto data = Inbox<DataNotification>::make();
    auto params = Inbox<GetInternalParamsResponse>::make();
    ASSERT_NE(m_client->subscribeToStatusStream({}, status->sink()), 0u);
    ASSERT_NE(m_client->setupDataChannel(data->sink()), 0u);
    ASSERT_NE(m_client->getInternalParams({}, params->sink()), 0u);
    ASSERT_TRUE(status->waitFor(1));
    ASSERT_TRUE(requests->waitFor(1));
    // A request through the channel shows that the service holds it open.
    m_server->setNeedCreateCallLink("r1", "call-1");
    ASSERT_TRUE(data->waitFor(1));

    m_server->stop();

    ASSERT_TRUE(status->waitFor(2));
    ASSERT_TRUE(data->waitFor(2));
    ASSERT_TRUE(params->waitFor(1));
    EXPECT_EQ(status->at(1).apiError, result::ServiceStopped);
    EXPECT_EQ(data->at(1).error, result::ServiceStopped);
    EXPECT_EQ(params->at(0).apiError, result::ServiceStopped);
}

TEST_F(LifecycleTest, NothingListeningIsATransportError)
{
    makeServer();
    const Config config = clientConfig();
    m_server.reset();
    m_client = makeClient(config);

    const auto status = answerOf<StatusNotification>([&](auto sink) { return m_client->getStatus({}, sink); });

    EXPECT_EQ(status.apiError, result::TransportError);
}

} // namespace
} // namespace rudiv::rpc::test

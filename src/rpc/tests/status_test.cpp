// The service's status reaches the messenger: what was set before start, then every change.
#include "harness.h"

using namespace calls::sdk;

namespace rudiv::rpc::test {
namespace {

class StatusTest : public LinkTest {};

TEST_F(StatusTest, FirstStatusCarriesWhatWasSetBeforeStart)
{
    makeServer();
    m_server->setHealthy(true);
    m_server->setInternalParams(R"({"protocolVersion":5})");
    m_server->setUserLoggedIn(std::string("req-1"), "42");
    startLink();

    auto statuses = Inbox<StatusNotification>::make();
    ASSERT_NE(m_client->subscribeToStatusStream({}, statuses->sink()), 0u);
    ASSERT_TRUE(statuses->waitFor(1));

    const StatusNotification first = statuses->at(0);
    EXPECT_EQ(first.apiError, result::Success);
    EXPECT_EQ(first.health, 1);
    EXPECT_EQ(first.internalParams, R"({"protocolVersion":5})");
    EXPECT_EQ(first.loggedUsers, (std::set<std::string>{"42"}));
    // The parts a first status must have are there even when empty.
    EXPECT_EQ(first.activeCalls, std::set<std::string>{});
    EXPECT_EQ(first.microphones, std::vector<std::string>{});
    EXPECT_EQ(first.speakers, std::vector<std::string>{});
    EXPECT_EQ(first.cameras, std::vector<std::string>{});
    EXPECT_FALSE(first.microphonesV2 || first.speakersV2 || first.displaysV2 || first.camerasV2 || first.speakerVolume ||
                 first.displayMode);
}

TEST_F(StatusTest, GetStatusAnswersTheCurrentStatus)
{
    makeServer();
    startLink();
    m_server->setSpeakerVolume({0, 100, 40, false});
    m_server->setDisplayMode(DisplayMode::Replicated);
    m_server->setScreenCaptureState(CaptureState::Ready);

    const auto status = answerOf<StatusNotification>([&](auto sink) { return m_client->getStatus({}, sink); });

    EXPECT_EQ(status.apiError, result::Success);
    EXPECT_EQ(status.speakerVolume, (VolumeInfo{0, 100, 40, false}));
    EXPECT_EQ(status.displayMode, DisplayMode::Replicated);
    EXPECT_EQ(status.screenCaptureState, CaptureState::Ready);
    EXPECT_EQ(status.health, 0);
}

TEST_F(StatusTest, ChangesArriveInOrderAndEndAtTheLatest)
{
    makeServer();
    startLink();
    auto statuses = Inbox<StatusNotification>::make();
    ASSERT_NE(m_client->subscribeToStatusStream({}, statuses->sink()), 0u);
    ASSERT_TRUE(statuses->waitFor(1));

    for (std::uint32_t level = 1; level <= 200; ++level)
        m_server->setSpeakerVolume({0, 200, level, false});

    ASSERT_TRUE(statuses->waitUntil(
        [](const StatusNotification& status) { return status.speakerVolume && status.speakerVolume->current == 200; }));
    // A subscriber that lags may skip snapshots, never see them out of order.
    std::uint32_t previous = 0;
    for (const StatusNotification& status : statuses->items()) {
        if (!status.speakerVolume)
            continue;
        EXPECT_GT(status.speakerVolume->current, previous);
        previous = status.speakerVolume->current;
    }
}

TEST_F(StatusTest, DeviceListsFollowAdditionsAndRemovals)
{
    makeServer();
    startLink();
    m_server->setMediaDevices(MediaDeviceType::Microphone,
                              {{"m1", "Built-in", std::nullopt, 1, 0}, {"m2", "Headset", "usb", 0, 1}});
    m_server->setMediaDeviceAdded(MediaDeviceType::Camera, {"c1", "Webcam", std::nullopt, 0, 0});
    m_server->setMediaDeviceAdded(MediaDeviceType::Display, {"d1", "Screen 1", std::nullopt, 1, 0});
    m_server->setMediaDeviceRemoved(MediaDeviceType::Microphone, "m1");
    m_server->setUserLoggedIn(std::nullopt, "42");
    m_server->setUserLoggedOut(std::nullopt, "42");

    const auto status = answerOf<StatusNotification>([&](auto sink) { return m_client->getStatus({}, sink); });

    EXPECT_EQ(status.microphones, std::vector<std::string>{"Headset"});
    EXPECT_EQ(status.microphonesV2, (std::vector<MediaDeviceInfo>{{"m2", "Headset", "usb", 0, 1}}));
    EXPECT_EQ(status.cameras, std::vector<std::string>{"Webcam"});
    EXPECT_EQ(status.camerasV2, (std::vector<MediaDeviceInfo>{{"c1", "Webcam", std::nullopt, 0, 0}}));
    EXPECT_EQ(status.displaysV2, (std::vector<MediaDeviceInfo>{{"d1", "Screen 1", std::nullopt, 1, 0}}));
    EXPECT_FALSE(status.speakersV2);
    EXPECT_EQ(status.loggedUsers, std::set<std::string>{});
}

TEST_F(StatusTest, StatusNamesTheCallsThatRun)
{
    makeServer();
    auto calls = listen<NewCallRequestEvent>();
    startLink();
    StartCallToPeerArgs args;
    args.userId = "7";
    args.peerId = "8";
    const auto answer = answerOf<StartCallResponse>([&](auto sink) { return m_client->startCallToUser(args, sink); });
    m_server->setCallStarted(answer.requestId, "call-1", CallSessionState::MainCall);

    const auto running = answerOf<StatusNotification>([&](auto sink) { return m_client->getStatus({}, sink); });
    m_server->setCallEnded(answer.requestId, "call-1", CallTerminationSide::Server);
    const auto ended = answerOf<StatusNotification>([&](auto sink) { return m_client->getStatus({}, sink); });

    EXPECT_EQ(running.activeCalls, std::set<std::string>{"call-1"});
    EXPECT_EQ(ended.activeCalls, std::set<std::string>{});
}

} // namespace
} // namespace rudiv::rpc::test

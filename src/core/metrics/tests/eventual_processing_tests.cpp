#include "core/metrics/eventual_processing.h"

#include <gtest/gtest.h>

using namespace calls;
using namespace calls::metrics;

namespace {

struct Reports {
    std::vector<std::pair<std::string, int>> numbers;
    std::vector<std::tuple<int, int, int>> screencasts;
    std::vector<std::pair<CallDirection, WarmupStatus>> starts;

    EventualMetricsReceiver receiver()
    {
        EventualMetricsReceiver made;
        made.onMetricsNumberEvent = [this](std::string name, int value, const RtpMediaStats&) {
            numbers.emplace_back(std::move(name), value);
        };
        made.onScreencastMetricsEvent = [this](int delay, int width, int height, const RtpMediaStats&) {
            screencasts.emplace_back(delay, width, height);
        };
        made.onCallStartEvent = [this](int delay, CallDirection direction, WarmupStatus status, const RtpMediaStats&) {
            EXPECT_GE(delay, 0);
            starts.emplace_back(direction, status);
        };
        return made;
    }
};

std::size_t countOf(Manager& hub, FlatEvent kind)
{
    hub.collectNewEntries();
    std::size_t count = 0;
    for (const auto& [key, list] : hub.entriesByStream()) {
        count += std::count_if(list.begin(), list.end(), [kind](const FlatEntry& entry) { return entry.event == kind; });
    }
    return count;
}

RtpMediaStats statsWith(signaling::Topology topology)
{
    RtpMediaStats stats;
    stats.conversationStat.conversationId = "c";
    stats.topology = topology;
    return stats;
}

} // namespace

TEST(EventualProcessing, CallStartIsReportedOnceSignalingAndInitFollowed)
{
    Manager hub;
    Reports reports;
    auto receiver = reports.receiver();
    hub.addEventWithExtra(FlatEvent::CALL_STARTING,
                          CallStartingExtraData{CallDirection::incoming, CallDirection::outgoing, false});
    hub.addEvent(FlatEvent::CALL_STARTING);
    hub.addEvent(FlatEvent::CALL_INIT);
    processEventualMetrics(statsWith(signaling::Topology::SERVER), receiver, hub);
    EXPECT_TRUE(reports.numbers.empty());
    EXPECT_EQ(countOf(hub, FlatEvent::CALL_STARTING), 2U);

    hub.addEvent(FlatEvent::CONVERSATION_CONNECTED);
    processEventualMetrics(statsWith(signaling::Topology::SERVER), receiver, hub);
    ASSERT_EQ(reports.numbers.size(), 2U);
    EXPECT_EQ(reports.numbers[0].first, "signaling_connected");
    EXPECT_EQ(reports.numbers[1].first, "call_warmup");
    // Measured from the later start, which carries no direction.
    EXPECT_EQ(reports.starts,
              (std::vector<std::pair<CallDirection, WarmupStatus>>{{CallDirection::join, WarmupStatus::warmup_start}}));
    EXPECT_EQ(countOf(hub, FlatEvent::CALL_STARTING), 0U);
    EXPECT_EQ(countOf(hub, FlatEvent::CALL_INIT), 0U);
    EXPECT_EQ(countOf(hub, FlatEvent::CONVERSATION_CONNECTED), 1U);

    processEventualMetrics(statsWith(signaling::Topology::SERVER), receiver, hub);
    EXPECT_EQ(reports.starts.size(), 1U);
}

TEST(EventualProcessing, WarmupStatusFollowsTheTopology)
{
    for (const auto topology : {signaling::Topology::DIRECT, signaling::Topology::UNKNOWN}) {
        Manager hub;
        Reports reports;
        auto receiver = reports.receiver();
        hub.addEventWithExtra(FlatEvent::CALL_STARTING,
                              CallStartingExtraData{CallDirection::outgoing, CallDirection::outgoing, false});
        hub.addEvent(FlatEvent::CONVERSATION_CONNECTED);
        hub.addEvent(FlatEvent::CALL_INIT);
        processEventualMetrics(statsWith(topology), receiver, hub);
        EXPECT_EQ(
            reports.starts,
            (std::vector<std::pair<CallDirection, WarmupStatus>>{{CallDirection::outgoing, WarmupStatus::warmup_finished}}));
    }
}

TEST(EventualProcessing, ScreencastStartToFirstFrameErasesTheStream)
{
    Manager hub;
    Reports reports;
    auto receiver = reports.receiver();
    hub.addEvent(FlatEvent::SCREENCAST_STARTED, 9);
    hub.addEventWithExtra(FlatEvent::SCREENCAST_FIRST_FRAME, ScreencastExtraData{1920, 1080}, 9);
    hub.addEvent(FlatEvent::SCREENCAST_STARTED, 9);
    hub.addEvent(FlatEvent::SCREENCAST_STARTED, 4);
    processEventualMetrics(statsWith(signaling::Topology::SERVER), receiver, hub);
    ASSERT_EQ(reports.screencasts.size(), 1U);
    EXPECT_EQ(std::get<1>(reports.screencasts[0]), 1920);
    EXPECT_EQ(std::get<2>(reports.screencasts[0]), 1080);
    EXPECT_TRUE(hub.entriesByStream().at(9).empty());
    EXPECT_EQ(hub.entriesByStream().at(4).size(), 1U);
}

TEST(EventualProcessing, FrameTimesCarryTheLastThirtyOfUnrestartedStreams)
{
    Manager hub;
    ScreencastFrames previous;
    const auto base = std::chrono::steady_clock::now();
    for (int i = 0; i < 45; ++i) {
        previous[4].frames.push_back(base + std::chrono::milliseconds(i));
    }
    for (int i = 0; i < 12; ++i) {
        previous[5].frames.push_back(base + std::chrono::milliseconds(i));
    }
    previous[6].frames.push_back(base);
    for (int i = 0; i < 3; ++i) {
        hub.addEvent(FlatEvent::SCREENCAST_FRAME, 4);
    }
    hub.addEvent(FlatEvent::SCREENCAST_STARTED, 6);
    hub.addEvent(FlatEvent::SCREENCAST_FRAME, 6);

    ScreencastFrames current;
    collectScreencastFrameTimes(previous, current, hub);
    EXPECT_EQ(current[4].frames.size(), 33U);
    EXPECT_EQ(current[4].carriedOver, 30U);
    EXPECT_EQ(current[4].frames.front(), base + std::chrono::milliseconds(15));
    EXPECT_EQ(current[5].frames.size(), 12U);
    EXPECT_EQ(current[5].carriedOver, 12U);
    EXPECT_EQ(current[6].frames.size(), 1U);
    EXPECT_EQ(current[6].carriedOver, 0U);
    EXPECT_EQ(countOf(hub, FlatEvent::SCREENCAST_FRAME), 0U);
}

#include "core/metrics/metrics_manager.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace calls;
using namespace calls::metrics;
using namespace std::chrono_literals;

namespace {

struct Seen {
    std::vector<std::pair<FlatEvent, std::optional<RtpMediaStats>>> entries;
    std::vector<RtpMediaStats> stats;
};

class RecordingConsumer final : public EventualMetricConsumer {
public:
    explicit RecordingConsumer(Seen& seen)
        : m_seen(seen)
    {
    }
    void receiveFlatEntry(const FlatEntry& entry, const std::optional<RtpMediaStats>& stats) override
    {
        m_seen.entries.emplace_back(entry.event, stats);
    }
    void receiveRtpMediaStats(const RtpMediaStats& stats) override { m_seen.stats.push_back(stats); }

private:
    Seen& m_seen;
};

// Calls back into its own hub, which must not hang.
class ReentrantConsumer final : public EventualMetricConsumer {
public:
    explicit ReentrantConsumer(Manager& hub)
        : m_hub(hub)
    {
    }
    void receiveFlatEntry(const FlatEntry& entry, const std::optional<RtpMediaStats>&) override
    {
        if (entry.event == FlatEvent::CALL_INIT) {
            m_hub.addEvent(FlatEvent::CALL_STARTED);
        }
    }
    void receiveRtpMediaStats(const RtpMediaStats& stats) override { m_hub.setCallContext(stats); }

private:
    Manager& m_hub;
};

RtpMediaStats statsOf(const std::string& conversation)
{
    RtpMediaStats stats;
    stats.conversationStat.conversationId = conversation;
    return stats;
}

std::vector<std::pair<std::uint64_t, FlatEvent>> pairsOf(const std::deque<EntryPair>& pairs)
{
    std::vector<std::pair<std::uint64_t, FlatEvent>> result;
    for (const auto& [first, second] : pairs) {
        result.emplace_back(first->streamKey, first->event);
    }
    return result;
}

CodecTimingRecord record(std::int32_t stage, std::uint64_t frame, std::chrono::steady_clock::time_point time)
{
    return CodecTimingRecord{stage, frame, 7, time};
}

// Each run gets a fresh thread, so that no batch of an earlier run is half filled.
template <class F>
void onFreshThread(F f)
{
    std::thread(f).join();
}

} // namespace

TEST(MetricsManager, ConsumersSeeEventsWithTheLatestStatistics)
{
    Manager hub;
    Seen first;
    Seen second;
    hub.addMetricConsumer(std::make_unique<RecordingConsumer>(first));
    hub.addMetricConsumer(std::make_unique<RecordingConsumer>(second));

    hub.addEvent(FlatEvent::SESSION_CREATED);
    EXPECT_FALSE(hub.getCallContext());
    hub.setCallContext(statsOf("c1"));
    hub.addEventWithExtra(FlatEvent::CALL_STARTED, CallDirection::incoming);

    ASSERT_EQ(first.entries.size(), 2U);
    EXPECT_FALSE(first.entries[0].second);
    EXPECT_EQ(first.entries[1].second, statsOf("c1"));
    EXPECT_EQ(first.stats, std::vector{statsOf("c1")});
    EXPECT_EQ(second.entries, first.entries);
    EXPECT_EQ(hub.getCallContext(), statsOf("c1"));

    hub.collectNewEntries();
    const auto& stream = hub.entriesByStream().at(0);
    ASSERT_EQ(stream.size(), 2U);
    EXPECT_EQ(std::get<CallDirection>(*stream.back().extraData), CallDirection::incoming);
}

TEST(MetricsManager, SequencesPairWithinOneStream)
{
    struct Case {
        std::vector<std::pair<FlatEvent, std::uint64_t>> events;
        std::vector<std::pair<std::uint64_t, FlatEvent>> pairs;
    };
    using E = FlatEvent;
    const std::vector<Case> cases{
        {{{E::CALL_STARTING, 0}, {E::CALL_STARTING, 0}, {E::CALL_INIT, 0}}, {{0, E::CALL_STARTING}}},
        {{{E::CALL_INIT, 0}}, {}},
        {{{E::CALL_STARTING, 5}, {E::CALL_INIT, 0}}, {}},
        {{{E::CALL_STARTING, 5}, {E::CALL_INIT, 5}, {E::CALL_INIT, 5}}, {{5, E::CALL_STARTING}}},
    };
    for (const auto& c : cases) {
        Manager hub;
        for (const auto& [event, key] : c.events) {
            hub.addEvent(event, key);
        }
        EXPECT_EQ((hub.hasSequence<E::CALL_STARTING, E::CALL_INIT>()), !c.pairs.empty());
        const auto found = findSequences<E::CALL_STARTING, E::CALL_INIT>(hub.entriesByStream());
        EXPECT_EQ(pairsOf(found), c.pairs);
        if (!found.empty()) {
            // The pair is made of the latest starting event and the init after it.
            EXPECT_LE(found[0].first->timestamp, found[0].second->timestamp);
            EXPECT_EQ(std::next(found[0].first), found[0].second);
        }
    }
}

TEST(MetricsManager, ErasingKeepsOtherKindsAndStreams)
{
    Manager hub;
    hub.addEvent(FlatEvent::SCREENCAST_STARTED, 9);
    hub.addEventWithExtra(FlatEvent::SCREENCAST_FIRST_FRAME, ScreencastExtraData{640, 480}, 9);
    hub.addEvent(FlatEvent::SCREENCAST_FRAME, 9);
    hub.addEvent(FlatEvent::SCREENCAST_FRAME, 4);
    hub.collectNewEntries();
    EXPECT_EQ(findEntries<FlatEvent::SCREENCAST_FRAME>(hub.entriesByStream()).size(), 2U);

    hub.eraseEntries({FlatEvent::SCREENCAST_FRAME}, {9});
    EXPECT_EQ(findEntries<FlatEvent::SCREENCAST_FRAME>(hub.entriesByStream()).size(), 1U);
    EXPECT_EQ(hub.entriesByStream().at(9).size(), 2U);
    hub.eraseEntries({FlatEvent::SCREENCAST_STARTED, FlatEvent::SCREENCAST_FIRST_FRAME, FlatEvent::SCREENCAST_FRAME});
    EXPECT_TRUE(hub.entriesByStream().at(9).empty());
    EXPECT_TRUE(hub.entriesByStream().at(4).empty());
}

TEST(MetricsManager, ConsumerCallingItsOwnHubIsReportedInsteadOfSpinning)
{
    DefaultLogCapture log;
    Manager hub;
    Seen seen;
    hub.addMetricConsumer(std::make_unique<ReentrantConsumer>(hub));
    hub.addMetricConsumer(std::make_unique<RecordingConsumer>(seen));
    hub.addEvent(FlatEvent::CALL_INIT);
    hub.setCallContext(statsOf("c"));
    EXPECT_EQ(log.texts(spdlog::level::critical).size(), 2U);
    EXPECT_TRUE(log.contains("addEvent called by a consumer of the same metrics hub"));
    // The hub still works, and the refused event was not recorded.
    hub.addEvent(FlatEvent::SESSION_CREATED);
    ASSERT_EQ(seen.entries.size(), 2U);
    EXPECT_EQ(seen.entries[1].first, FlatEvent::SESSION_CREATED);
    EXPECT_EQ(seen.stats.size(), 1U);
}

TEST(MetricsManager, NullConsumerIsReported)
{
    DefaultLogCapture log;
    Manager hub;
    hub.addMetricConsumer(nullptr);
    EXPECT_TRUE(log.contains("Eventual metrics consumer must be non empty"));
    hub.addEvent(FlatEvent::SESSION_CREATED);
}

TEST(MetricsManager, EventsFromManyThreadsAreAllKept)
{
    Manager hub;
    Seen seen;
    hub.addMetricConsumer(std::make_unique<RecordingConsumer>(seen));
    std::vector<std::thread> threads;
    for (std::uint64_t t = 1; t <= 4; ++t) {
        threads.emplace_back([&hub, t] {
            for (int i = 0; i < 1000; ++i) {
                hub.addEvent(FlatEvent::SCREENCAST_FRAME, t);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    hub.collectNewEntries();
    EXPECT_EQ(seen.entries.size(), 4000U);
    for (std::uint64_t t = 1; t <= 4; ++t) {
        EXPECT_EQ(hub.entriesByStream().at(t).size(), 1000U);
    }
}

TEST(MetricsManager, TimingRecordsReachTheHubInFullBatches)
{
    const auto now = std::chrono::steady_clock::now();
    Manager hub;
    onFreshThread([&] {
        for (std::uint64_t i = 0; i < kTimingBatchSize - 1; ++i) {
            Manager::addTimingRecord(hub, record(0, i, now));
        }
    });
    hub.updateTimingWindow(now);
    EXPECT_TRUE(hub.timingWindow().empty());

    Manager other;
    onFreshThread([&] {
        for (std::uint64_t i = 0; i < 20; ++i) {
            Manager::addTimingRecord(hub, record(0, i, now));
        }
        for (std::uint64_t i = 20; i < kTimingBatchSize; ++i) {
            Manager::addTimingRecord(other, record(0, i, now));
        }
    });
    hub.updateTimingWindow(now);
    other.updateTimingWindow(now);
    EXPECT_TRUE(hub.timingWindow().empty());
    EXPECT_EQ(other.timingWindow().at(7).at(0).size(), kTimingBatchSize);
}

TEST(MetricsManager, TimingWindowKeepsThirtySecondsAndTheLaterDuplicate)
{
    const auto now = std::chrono::steady_clock::now();
    Manager hub;
    onFreshThread([&] {
        Manager::addTimingRecord(hub, record(1, 100, now - 30s));
        Manager::addTimingRecord(hub, record(1, 101, now - 30s - 1ns));
        Manager::addTimingRecord(hub, record(2, 5, now - 1s));
        Manager::addTimingRecord(hub, record(2, 5, now - 2s));
        for (std::uint64_t i = 4; i < kTimingBatchSize; ++i) {
            Manager::addTimingRecord(hub, record(3, i, now));
        }
    });
    hub.updateTimingWindow(now);
    const auto& stages = hub.timingWindow().at(7);
    EXPECT_EQ(stages.at(1).size(), 1U);
    EXPECT_EQ(stages.at(1).count(100), 1U);
    EXPECT_EQ(stages.at(2).at(5).time, now - 2s);

    // Later, the old records leave the window.
    hub.updateTimingWindow(now + 29s);
    EXPECT_TRUE(hub.timingWindow().at(7).at(1).empty());
    EXPECT_EQ(hub.timingWindow().at(7).at(3).size(), kTimingBatchSize - 4);
}

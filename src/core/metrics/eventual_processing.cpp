#include "core/metrics/eventual_processing.h"

#include "core/metrics/report_builders.h"
#include "foundation/assert.h"

#include <algorithm>

namespace calls::metrics {

void collectScreencastFrameTimes(const ScreencastFrames& previous, ScreencastFrames& current, Manager& hub)
{
    hub.collectNewEntries();
    std::unordered_set<std::uint64_t> restarted;
    for (const auto& start : findEntries<FlatEvent::SCREENCAST_STARTED>(hub.entriesByStream())) {
        restarted.insert(start->streamKey);
    }
    hub.collectNewEntries();
    for (const auto& frame : findEntries<FlatEvent::SCREENCAST_FRAME>(hub.entriesByStream())) {
        current[frame->streamKey].frames.push_back(frame->timestamp);
    }
    hub.eraseEntries({FlatEvent::SCREENCAST_FRAME});
    for (const auto& [key, times] : previous) {
        if (restarted.count(key) != 0) {
            continue;
        }
        const auto count = std::min(times.frames.size(), kCarriedFrames);
        auto& record = current[key];
        record.frames.insert(record.frames.begin(), times.frames.end() - static_cast<std::ptrdiff_t>(count), times.frames.end());
        record.carriedOver = count;
    }
}

} // namespace calls::metrics

namespace calls {

void processEventualMetrics(const RtpMediaStats& stats, EventualMetricsReceiver& receiver, metrics::Manager& hub)
{
    using metrics::FlatEvent;
    CALLS_ASSERT(receiver.onMetricsNumberEvent);
    CALLS_ASSERT(receiver.onScreencastMetricsEvent);
    CALLS_ASSERT(receiver.onCallStartEvent);

    std::unordered_set<FlatEvent> kinds;
    std::unordered_set<std::uint64_t> keys;
    auto& entries = hub.entriesByStream();

    if (hub.hasSequence<FlatEvent::SCREENCAST_STARTED, FlatEvent::SCREENCAST_FIRST_FRAME>()) {
        hub.collectNewEntries();
        metrics::ScreencastReportBuilder screencast;
        for (const auto& [first, second] :
             metrics::findSequences<FlatEvent::SCREENCAST_STARTED, FlatEvent::SCREENCAST_FIRST_FRAME>(entries)) {
            screencast.append(*first, *second);
        }
        for (const auto& item : screencast.items) {
            if (receiver.onScreencastMetricsEvent) {
                receiver.onScreencastMetricsEvent(item.durationMs, item.width, item.height, stats);
            }
            kinds.insert({FlatEvent::SCREENCAST_STARTED, FlatEvent::SCREENCAST_FIRST_FRAME});
            keys.insert(screencast.values.begin(), screencast.values.end());
        }
    }

    if (hub.hasSequence<FlatEvent::CALL_STARTING, FlatEvent::CALL_INIT>() &&
        hub.hasSequence<FlatEvent::CALL_STARTING, FlatEvent::CONVERSATION_CONNECTED>()) {
        hub.collectNewEntries();
        metrics::DurationReportBuilder signaling;
        for (const auto& [first, second] :
             metrics::findSequences<FlatEvent::CALL_STARTING, FlatEvent::CONVERSATION_CONNECTED>(entries)) {
            signaling.append(*first, *second);
        }
        hub.collectNewEntries();
        metrics::DurationReportBuilder warmup;
        metrics::CallStartReportBuilder callStart;
        for (const auto& [first, second] : metrics::findSequences<FlatEvent::CALL_STARTING, FlatEvent::CALL_INIT>(entries)) {
            warmup.append(*first, *second);
            callStart.append(*first, *second);
        }
        if (receiver.onMetricsNumberEvent) {
            for (const auto delay : signaling.items) {
                receiver.onMetricsNumberEvent("signaling_connected", delay, stats);
            }
            for (const auto delay : warmup.items) {
                receiver.onMetricsNumberEvent("call_warmup", delay, stats);
            }
        }
        const auto status = stats.topology == signaling::Topology::SERVER ? metrics::WarmupStatus::warmup_start
                                                                          : metrics::WarmupStatus::warmup_finished;
        if (receiver.onCallStartEvent) {
            for (const auto& item : callStart.items) {
                receiver.onCallStartEvent(item.durationMs, item.direction, status, stats);
            }
        }
        kinds.insert(FlatEvent::CALL_STARTING);
        keys.insert(signaling.values.begin(), signaling.values.end());
        kinds.insert(FlatEvent::CALL_INIT);
        keys.insert(warmup.values.begin(), warmup.values.end());
    }

    hub.eraseEntries(kinds, keys);
}

} // namespace calls

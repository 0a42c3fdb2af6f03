#pragma once

// Once per statistics period: the screencast frame times of the hub move into the period's record
// (the last ones of the previous period carried over), and matched pairs of hub events become
// delays reported through the collector's receiver, after which the reported events are erased.

#include "core/events/event_values.h"
#include "core/metrics/metrics_manager.h"
#include "core/metrics/sdk_metrics.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace calls::metrics {

using ScreencastFrameTimes = calls::ScreencastFrameTimes;
using ScreencastFrames = calls::ScreencastFrames;

// Frame times carried over from the previous period per stream.
inline constexpr std::size_t kCarriedFrames = 30;

void collectScreencastFrameTimes(const ScreencastFrames& previous, ScreencastFrames& current, Manager& hub);

} // namespace calls::metrics

namespace calls {

void processEventualMetrics(const RtpMediaStats& stats, EventualMetricsReceiver& receiver, metrics::Manager& hub);

} // namespace calls

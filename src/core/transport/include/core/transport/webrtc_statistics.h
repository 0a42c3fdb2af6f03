#pragma once

// WebRTC statistics reports turned into the calls core's records: the call statistics of one
// period, the selected network path, and per-stream events for the user interface. They only read
// the reports and keep nothing between calls; they run on the thread that delivers the report.

#include "core/events/event_values.h"
#include "core/events/sdk_events.h"

#include <api/scoped_refptr.h>
#include <api/stats/rtc_stats_report.h>
#include <api/stats/rtcstats_objects.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace calls {

using StatsReportPtr = rtc::scoped_refptr<const webrtc::RTCStatsReport>;

std::optional<std::string> copyOptionalStatString(const webrtc::RTCStatsMember<std::string>& member);

// The nominated, succeeded candidate pair that exactly one selection names, with both candidates.
std::optional<NetworkPathInfo> getSelectedCandidatePairInfo(const StatsReportPtr& report);

// `videoSsrc` names the outbound video stream whose encoded frames are counted.
CallStatData getWebrtcStatistics(const StatsReportPtr& report, std::optional<std::uint32_t> videoSsrc);

namespace transport {

// Map a track identifier to a stream key; no key, no event.
struct StreamKeyResolvers {
    std::function<std::optional<VideoStreamKeyInternal>(const std::string&)> receivedVideo;
    std::function<std::optional<VideoStreamKeyInternal>(const std::string&)> sentVideo;
    std::function<std::optional<AudioStreamKeyInternal>(const std::string&, int)> receivedAudio;
    std::function<std::optional<AudioStreamKeyInternal>(const std::string&, int)> sentAudio;
};

using StreamStatsEvent =
    std::variant<std::shared_ptr<events::AudioStreamStatsUpdated>, std::shared_ptr<events::VideoStreamStatsUpdated>>;

// Appends the events of one period; byte rates against `previous` (none the first time).
void collectStreamStats(const StreamKeyResolvers& resolvers, const StatsReportPtr& current, const StatsReportPtr& previous,
                        std::vector<StreamStatsEvent>& events);

} // namespace transport

} // namespace calls

#pragma once

// The peer's ICE candidates of a direct call, carried by "transmitted-data" notifications, as WebRTC
// candidates. Both functions run on the caller's thread and keep no state.

#include "core/signaling/notifications.h"

#include <api/jsep.h>

#include <memory>
#include <vector>

namespace calls::signaling {

// The notification's new candidate; null when it carries none or its line does not parse (logged).
std::unique_ptr<webrtc::IceCandidateInterface> parseIceCandidate(const TransmittedData& notification);

// The candidates the peer no longer uses that could be rebuilt, in list order; one that does not
// parse is logged and left out.
std::vector<std::unique_ptr<webrtc::IceCandidateInterface>> reconstructRemovedIceCandidates(const TransmittedData& notification);

} // namespace calls::signaling

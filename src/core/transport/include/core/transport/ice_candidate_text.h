#pragma once

// The SDP "candidate" attribute text of a local ICE candidate, as the far end of a direct call
// parses it; the ufrag extension is never written.

#include <api/candidate.h>

#include <optional>
#include <string>

namespace calls::transport {

// Empty for a candidate type that is none of host, server-reflexive, relay and peer-reflexive.
std::optional<std::string> serializeCandidate(const cricket::Candidate& candidate);

} // namespace calls::transport

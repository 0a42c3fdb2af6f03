#pragma once

// Conversions between the signaling protocol's values and those of the REST API and of commands.

#include "core/api/rest_records.h"
#include "core/signaling/enums.h"

#include <optional>

namespace calls {

// Reasons the REST API lacks become REJECTED.
api::dozova::HangupIncomingReason toHangupIncomingReason(signaling::HangupReason reason);
signaling::HangupReason toSignalingHangupReason(api::dozova::HangupIncomingReason reason);
// UNKNOWN is no state to send: reported, and no argument.
std::optional<signaling::MuteArgument> toMuteArgument(const std::optional<signaling::MuteState>& state);

} // namespace calls

#include "core/engine/conversions.h"

#include "core/types/assert.h"

namespace calls {

using api::dozova::HangupIncomingReason;
using signaling::HangupReason;

HangupIncomingReason toHangupIncomingReason(HangupReason reason)
{
    switch (reason) {
    case HangupReason::UNKNOWN:
        return HangupIncomingReason::UNKNOWN;
    case HangupReason::CANCELED:
        return HangupIncomingReason::CANCELLED;
    case HangupReason::REJECTED:
        return HangupIncomingReason::REJECTED;
    case HangupReason::HUNGUP:
        return HangupIncomingReason::HUNGUP;
    case HangupReason::MISSED:
        return HangupIncomingReason::MISSED;
    case HangupReason::TIMEOUT:
    case HangupReason::CALL_TIMEOUT:
        return HangupIncomingReason::TIMEOUT;
    case HangupReason::BUSY:
        return HangupIncomingReason::BUSY;
    case HangupReason::FAILED:
        return HangupIncomingReason::FAILED;
    case HangupReason::REMOVED:
        return HangupIncomingReason::REMOVED;
    default:
        return HangupIncomingReason::REJECTED;
    }
}

HangupReason toSignalingHangupReason(HangupIncomingReason reason)
{
    switch (reason) {
    case HangupIncomingReason::UNKNOWN:
        return HangupReason::UNKNOWN;
    case HangupIncomingReason::BUSY:
        return HangupReason::BUSY;
    case HangupIncomingReason::CANCELLED:
        return HangupReason::CANCELED;
    case HangupIncomingReason::FAILED:
        return HangupReason::FAILED;
    case HangupIncomingReason::HUNGUP:
        return HangupReason::HUNGUP;
    case HangupIncomingReason::MISSED:
        return HangupReason::MISSED;
    case HangupIncomingReason::REJECTED:
        return HangupReason::REJECTED;
    case HangupIncomingReason::REMOVED:
        return HangupReason::REMOVED;
    case HangupIncomingReason::TIMEOUT:
        return HangupReason::TIMEOUT;
    default:
        return HangupReason::REJECTED;
    }
}

std::optional<signaling::MuteArgument> toMuteArgument(const std::optional<signaling::MuteState>& state)
{
    if (!state)
        return std::nullopt;
    switch (*state) {
    case signaling::MuteState::MUTE:
        return signaling::MuteArgument::MUTE;
    case signaling::MuteState::MUTE_PERMANENT:
        return signaling::MuteArgument::MUTE_PERMANENT;
    case signaling::MuteState::UNKNOWN:
        detail::reportAssertion("false", "UNKNOWN enum value must not be used as an argument to any client function");
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace calls

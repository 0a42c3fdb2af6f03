#include "sdk/models/microphone_mute_state.h"

#include "foundation/assert.h"

namespace SDK {

const char* toMuteString(MicrophoneMuteState state)
{
    switch (state) {
    case MicrophoneMuteState::MUTED:
        return "MUTED";
    case MicrophoneMuteState::UNMUTED:
        return "UNMUTED";
    }
    CALLS_UNREACHABLE();
    return "UNKNOWN";
}

} // namespace SDK

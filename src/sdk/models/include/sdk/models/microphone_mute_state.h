#pragma once

#include <QMetaType>

#include <cstdint>

namespace SDK {

enum class MicrophoneMuteState : std::int32_t { MUTED = 0, UNMUTED = 1 };

// "MUTED" / "UNMUTED", for logs.
const char* toMuteString(MicrophoneMuteState state);

} // namespace SDK

Q_DECLARE_METATYPE(SDK::MicrophoneMuteState)

#pragma once

#include <QString>

#include <cstdint>

#include "calls/call_state.h"
#include "controller/calls_sdk_port.h"
#include "ipc/sdk_types.h"

// How an error of the calls SDK shows: its name in the log, the messenger's error code and the
// case of the post-call screen. Codes outside the known ones have an empty name, 503 and -1.
namespace Controllers {

const char* errorName(std::int32_t code);
SDK::ApiErrorCode messengerErrorCode(std::int32_t code);
Zired::PostmortemCase postmortemCase(std::int32_t code);

// Which end of a call the SDK's end-of-call texts describe: the first known pair of texts found in
// them, UNKNOWN when none is, HUNGUP when both texts are empty.
CallErrorCode errorCodeFromEndTexts(const QString& errorText, const QString& errorCaption);

} // namespace Controllers

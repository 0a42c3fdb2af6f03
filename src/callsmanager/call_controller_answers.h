#pragma once

// What the call controller does with the answers that only report success or failure.

#include "log.h"
#include "rpc/client.h"

namespace Calls::Native::CallControllerLog {

inline constexpr const char* kSource = "components/calls/native/src/call_controller";
inline constexpr const char* kCategory = "CallController";

// Logs a failed answer; a "{}" in `message` shows the answer's result code.
template <class Response>
calls::sdk::Callback<Response> logFailedAnswer(const char* message)
{
    return [message](const Response& response) {
        if (response.apiError != calls::sdk::result::Success) {
            CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "operator()", fmt::runtime(message), response.apiError);
        }
    };
}

} // namespace Calls::Native::CallControllerLog

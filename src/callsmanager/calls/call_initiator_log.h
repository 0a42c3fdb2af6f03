#pragma once

// The log lines of the call initiator, spread over its source files.

#include "log.h"

namespace Calls::Native::InitiatorLog {
inline constexpr const char* kSource = "components/calls/native/src/call_initiator";
inline constexpr const char* kCategory = "CallInitiator";
} // namespace Calls::Native::InitiatorLog

#define INITIATOR_LOG(severity, function, ...)                                                                                   \
    CALLS_LOG(::Logger::Severity::severity, ::Calls::Native::InitiatorLog::kCategory, ::Calls::Native::InitiatorLog::kSource,    \
              function, __VA_ARGS__)

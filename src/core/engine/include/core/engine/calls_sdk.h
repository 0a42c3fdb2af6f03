#pragma once

// The calls core's entry: its process-wide operations (logging and log levels, the common
// executor's release) and the value conversions the layers above use. They may run at any time,
// also before an engine exists.

#include "core/engine/log_sinks.h"
#include "core/exec/execution_context.h"

#include <spdlog/common.h>

#include <cstdint>
#include <vector>

namespace calls {

class CallsSDK {
public:
    // The process-wide executor over the manager's shared pool; once, before the first facade
    // (core/engine/calls_sdk_facade.h). A null manager is reported and makes none.
    static void createCommonExecutor(foundation::execution::ExecutionContextManagerSPtr executionContextManager);

    // A logger "sdk" over copies of the sinks becomes the default logger; WebRTC's messages go to a
    // logger "webrtc" over the same sinks; then the default levels.
    static void initLogging(const std::vector<spdlog::sink_ptr>& sinks);
    // A logger "custom" over the callback becomes the default logger, with a backtrace of 32
    // lines. A failure of the logging library leaves the previous logger.
    static void initLogging(LogCallback callback);
    // WebRTC's messages go to the callback, at the stored WebRTC level.
    static void setWebRTCLogCallback(LogCallback callback);
    static void setDefaultLogLevels();
    static void dumpLogBacktrace();

    // Clamped to the channel's range; each change is logged.
    static void setInternalLogLevel(std::int32_t level);
    static void setWebRTCLogLevel(std::int32_t level);
    static void setCodecsLogLevel(std::int32_t level);

    static std::int32_t getInternalLogLevel();
    static std::int32_t getWebRTCLogLevel();
    static std::int32_t getCodecsLogLevel();
    static constexpr std::int32_t getDefaultInternalLogLevel() { return 1; }
    static constexpr std::int32_t getDefaultWebRTCLogLevel() { return 1; }
    static constexpr std::int32_t getDefaultCodecsLogLevel() { return 6; }
    static constexpr std::int32_t getMaxInternalLogLevel() { return 6; }
    static constexpr std::int32_t getMaxWebRTCLogLevel() { return 4; }
    static constexpr std::int32_t getMaxCodecsLogLevel() { return 6; }

    // Closes the common executor's queues, waiting for their running tasks. Never from one of them.
    static void releaseCommonExecutor();

protected:
    // Only the facade over an engine has instances.
    CallsSDK() = default;
};

} // namespace calls

#include "controller/library_logging.h"

#include "sdk/facade/rurud_calls_sdk.h"

#include <circles/logging.h>

namespace Controllers {

void handLoggingToLibraries(const Utils::LogSinks& sinks, const LibraryLogLevels& levels)
{
    SDK::RurudCallsSDK::initLogging(sinks);
    circles::initLogger(sinks);
    SDK::RurudCallsSDK::setInternalLogLevel(levels.sdk);
    SDK::RurudCallsSDK::setWebRtcLogLevel(levels.webrtc);
    SDK::RurudCallsSDK::setCodecsLogLevel(levels.codecs);
    circles::setLogLevel(levels.circles);
}

} // namespace Controllers

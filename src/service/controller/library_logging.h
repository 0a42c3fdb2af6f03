#pragma once

#include "controller/sdk_config.h"
#include "utils/logging.h"

namespace Controllers {

// The calls core and the image library log into the service's sinks, at the configured levels.
void handLoggingToLibraries(const Utils::LogSinks& sinks, const LibraryLogLevels& levels);

} // namespace Controllers

#include "core/types/event_hub.h"

#include <spdlog/spdlog.h>

namespace calls::common {

void logCallingCallback(std::string_view eventTypeName, std::string_view threadKind)
{
    spdlog::default_logger_raw()->debug("Calling '{}' {} callback", eventTypeName, threadKind);
}

} // namespace calls::common

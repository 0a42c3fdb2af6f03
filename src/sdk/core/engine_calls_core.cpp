#include "sdk/core/engine_calls_core.h"

namespace qcalls::core_detail {

void refuse(std::string_view operation) { spdlog::warn("The calls core does not offer {} yet; the request is dropped", operation); }

} // namespace qcalls::core_detail

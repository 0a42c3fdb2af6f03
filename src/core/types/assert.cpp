#include "core/types/assert.h"

#include <spdlog/spdlog.h>

namespace calls::detail {

void reportAssertion(std::string_view expression, std::string_view message, const SourceLocation& where)
{
    if (message.empty()) {
        spdlog::default_logger_raw()->critical("Assertion '{}' failed in {} ({}:{}:{})", expression, where.function_name(),
                                               where.file_name(), where.line(), where.column());
    } else {
        spdlog::default_logger_raw()->critical("Assertion '{}' failed in {} ({}:{}:{}): {}", expression, where.function_name(),
                                               where.file_name(), where.line(), where.column(), message);
    }
}

} // namespace calls::detail

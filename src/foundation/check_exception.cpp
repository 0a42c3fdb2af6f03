#include "foundation/check_exception.h"

#include <exception>

namespace Utilities {

std::string GetCurrentExceptionInfo() noexcept
{
    try {
        const auto current = std::current_exception();
        if (!current)
            return {};
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            return error.what();
        } catch (...) {
            return "Unknown error";
        }
    } catch (...) {
        return {};
    }
}

} // namespace Utilities

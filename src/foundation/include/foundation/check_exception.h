#pragma once

#include <stdexcept>
#include <string>

namespace Utilities {

// Thrown when a run-time check of the messenger-side components fails.
class CheckException : public std::runtime_error {
public:
    explicit CheckException(const std::string& message)
        : std::runtime_error(message)
    {
    }
    explicit CheckException(const char* message)
        : std::runtime_error(message)
    {
    }
};

// Text of the exception being handled: what() of a standard exception, "Unknown error" for any
// other, empty outside a handler. Never throws.
std::string GetCurrentExceptionInfo() noexcept;

} // namespace Utilities

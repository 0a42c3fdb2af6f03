#include "execution_log.h"
#include "foundation/callback_guard.h"
#include "foundation/check_exception.h"
#include "foundation/coroutine/fire_and_forget.h"

namespace Coroutine {

void LoggerExceptionHandler::handleException() const
{
    Utilities::Detail::logCurrentException(Logger::Severity::Error, "LoggerExceptionHandler",
                                           "orvane_components/utils/coroutine/src/logger_exception_handler", 13,
                                           "handleException");
}

} // namespace Coroutine

namespace Utilities::Detail {

void logCallbackGuardFailure() noexcept
{
    logCurrentException(Logger::Severity::Error, "CallbackGuard",
                        "orvane_components/utils/utilities/include/utilities/callback_guard", 34, "~CallbackGuard");
}

void throwEmptyCallback() { throw CheckException("callback is empty"); }

} // namespace Utilities::Detail

#pragma once

// Reads a finished boost future inside a continuation without letting its exception out.

#include "foundation/exception_log.h"

#include <boost/thread/future.hpp>
#include <spdlog/spdlog.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace std_utils {

// The future's value, or nothing after the failure was logged and, when onError is given, handed
// to it as text (empty for an exception outside std::exception).
template <class T>
std::optional<T> tryGetFutureValue(boost::future<T>& future, const std::function<void(const std::string&)>& onError)
{
    std::string error;
    try {
        return std::optional<T>(future.get());
    } catch (const std::exception& e) {
        error = e.what();
        logException(e);
    } catch (const std::exception_ptr& held) {
        try {
            std::rethrow_exception(held);
        } catch (const boost::system::system_error& e) {
            error = e.code().message();
            logException(e);
        } catch (const std::exception& e) {
            error = e.what();
            logException(e);
        }
    } catch (...) {
        spdlog::default_logger_raw()->error("unexpected error");
    }
    if (onError)
        onError(error);
    return std::nullopt;
}

} // namespace std_utils

#pragma once

// The one way the engine reads the outcome of a REST or tracker future: the value, or an error text
// handed to a callback. A failure stored in the future never escapes as an exception.

#include "foundation/exception_log.h"

#include <boost/system/system_error.hpp>
#include <boost/thread/future.hpp>
#include <spdlog/spdlog.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace calls {

template <class T>
std::optional<T> getFutureValue(boost::future<T> future, const std::function<void(const std::string&)>& errorHandler)
{
    std::string text;
    try {
        return future.get();
    } catch (const std::exception_ptr& held) {
        try {
            std::rethrow_exception(held);
        } catch (const boost::system::system_error& e) {
            text = e.code().message();
            std_utils::logException(e);
        } catch (const std::exception& e) {
            text = e.what();
            std_utils::logException(e);
        } catch (...) {
            spdlog::error("unexpected error");
        }
    } catch (const std::exception& e) {
        text = e.what();
        std_utils::logException(e);
    } catch (...) {
        spdlog::error("unexpected error");
    }
    if (errorHandler)
        errorHandler(text);
    return std::nullopt;
}

} // namespace calls

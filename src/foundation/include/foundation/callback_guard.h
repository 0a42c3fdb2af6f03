#pragma once

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Utilities {

namespace Detail {
void logCallbackGuardFailure() noexcept;
void throwEmptyCallback();
} // namespace Detail

// Calls its callable once, when destroyed, with the arguments stored by then (default-constructed
// until set), unless dismissed. An exception from the call is logged, never let out.
template <typename F, typename... Args>
class CallbackGuard {
public:
    explicit CallbackGuard(F callable)
        : m_callable(std::move(callable))
    {
    }

    CallbackGuard(CallbackGuard&& other) noexcept(std::is_nothrow_move_constructible_v<F> &&
                                                  (std::is_nothrow_move_constructible_v<Args> && ...))
        : m_done(std::exchange(other.m_done, true))
        , m_callable(std::move(other.m_callable))
        , m_arguments(std::move(other.m_arguments))
    {
    }

    CallbackGuard(const CallbackGuard&) = delete;
    CallbackGuard& operator=(const CallbackGuard&) = delete;
    CallbackGuard& operator=(CallbackGuard&&) = delete;

    ~CallbackGuard()
    {
        if (!m_done) {
            try {
                std::apply(m_callable, m_arguments);
            } catch (...) {
                Detail::logCallbackGuardFailure();
            }
        }
    }

    template <typename... Values>
    void setArguments(Values&&... values)
    {
        m_arguments = std::tuple<Args...>(std::forward<Values>(values)...);
    }

    // The guard will not call.
    void dismiss() noexcept { m_done = true; }

private:
    bool m_done = false;
    F m_callable;
    std::tuple<Args...> m_arguments;
};

// An empty callable fails with CheckException "callback is empty".
template <typename R, typename... Args>
CallbackGuard<std::function<R(Args...)>, std::decay_t<Args>...> makeCallbackGuard(std::function<R(Args...)> callable)
{
    if (!callable) {
        Detail::throwEmptyCallback();
    }
    return CallbackGuard<std::function<R(Args...)>, std::decay_t<Args>...>(std::move(callable));
}

} // namespace Utilities

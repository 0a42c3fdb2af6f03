#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "foundation/callback_guard.h"

namespace Utilities {

// A callback shared between a requester and its completion path: called exactly once,
// either by invoke() or, when the last holder lets it go uncalled, with the default argument.
template <class Arg>
class OnceCallback {
public:
    // An empty callback throws Utilities::CheckException "callback is empty".
    OnceCallback(std::function<void(Arg)> callback, Arg defaultArgument)
        : m_guard(std::in_place, makeCallbackGuard(std::move(callback)))
    {
        m_guard->setArguments(std::move(defaultArgument));
    }

    void setDefault(Arg argument)
    {
        std::lock_guard lock(m_mutex);
        if (m_guard) {
            m_guard->setArguments(std::move(argument));
        }
    }

    void invoke(Arg argument)
    {
        std::optional<Guard> call;
        {
            std::lock_guard lock(m_mutex);
            if (!m_guard) {
                return;
            }
            m_guard->setArguments(std::move(argument));
            call.emplace(std::move(*m_guard));
            m_guard.reset();
        }
        // The guard calls when it goes, outside the lock.
    }

private:
    using Guard = CallbackGuard<std::function<void(Arg)>, Arg>;

    std::mutex m_mutex;
    std::optional<Guard> m_guard;
};

} // namespace Utilities

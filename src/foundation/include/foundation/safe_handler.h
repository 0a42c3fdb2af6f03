#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace std_utils {

// Runs its function only while the owner is alive, holding the owner for the call.
template <class Owner, class... Args>
class SafeHandler {
public:
    SafeHandler(std::weak_ptr<Owner> owner, std::function<void(Args...)> function)
        : m_owner(std::move(owner))
        , m_function(std::move(function))
    {
    }

    // An empty function throws std::bad_function_call, but only while the owner is alive.
    void operator()(Args... args) const
    {
        if (const auto owner = m_owner.lock())
            m_function(std::forward<Args>(args)...);
    }

private:
    std::weak_ptr<Owner> m_owner;
    std::function<void(Args...)> m_function;
};

} // namespace std_utils

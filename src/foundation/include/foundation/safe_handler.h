#pragma once

#include "foundation/bind_front_weak.h"

#include <functional>
#include <memory>
#include <utility>

namespace std_utils {

// A handler that runs only while its owner is alive, holding the owner for the call. It may be
// empty: calling an empty one does nothing. Arguments reach the handler as references, so nothing
// is copied on the way.
template <class Owner, class... Args>
class SafeHandler {
public:
    SafeHandler(std::weak_ptr<Owner> owner, std::function<void(Args&&...)> function)
    {
        if (function)
            m_function = bindFrontWeak(std::move(owner), std::move(function));
    }

    void operator()(Args&&... args) const
    {
        if (m_function)
            m_function(std::forward<Args>(args)...);
    }

    explicit operator bool() const { return static_cast<bool>(m_function); }

private:
    std::function<void(Args&&...)> m_function;
};

} // namespace std_utils

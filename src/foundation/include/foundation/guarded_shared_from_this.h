#pragma once

#include <memory>
#include <utility>

namespace Utilities {

// Base of objects always owned by shared pointers and created only by their factory. It turns
// functions into callbacks that run only while the object is still alive.
template <class T>
class GuardedSharedFromThis : public std::enable_shared_from_this<T> {
public:
    // The last constructor parameter of every owner; only the factory can make one.
    class CreateGuard {
    private:
        CreateGuard() = default;
        friend class GuardedSharedFromThis<T>;
    };

    // A callback taking `const Args&...` that calls f(owner, args...) while the owner lives.
    template <class... Args, class F>
    auto createGuardedCallback(F f)
    {
        return [weak = this->weak_from_this(), f = std::move(f)](const Args&... args) {
            if (const std::shared_ptr<T> owner = weak.lock())
                f(owner, args...);
        };
    }

    // The same, but f may change what it captured between calls.
    template <class... Args, class F>
    auto createGuardedMutableCallback(F f)
    {
        return [weak = this->weak_from_this(), f = std::move(f)](const Args&... args) mutable {
            if (const std::shared_ptr<T> owner = weak.lock())
                f(owner, args...);
        };
    }

    // A callback that forwards its arguments to Method on the owner while the owner lives.
    template <auto Method>
    auto createGuardedMethodCallback()
    {
        return [weak = this->weak_from_this()](auto&&... args) {
            if (const std::shared_ptr<T> owner = weak.lock()) {
                ((*owner).*Method)(std::forward<decltype(args)>(args)...);
            }
        };
    }

protected:
    GuardedSharedFromThis() = default;

    // For factories (members or friends of T): creates the object with the guard as last argument.
    template <class... Args>
    static std::shared_ptr<T> createShared(Args&&... args)
    {
        return std::make_shared<T>(std::forward<Args>(args)..., CreateGuard{});
    }
};

} // namespace Utilities

#pragma once

#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace std_utils {

// A callable that runs f(bound..., args...) only while the owner can be locked; it holds the
// owner for the call. An empty std::function throws std::bad_function_call, only while the owner
// is alive.
template <class Owner, class F, class... Bound>
auto bindFrontWeak(std::weak_ptr<Owner> owner, F f, Bound&&... bound)
{
    return [owner = std::move(owner), f = std::move(f), bound = std::make_tuple(std::forward<Bound>(bound)...)](auto&&... args) {
        if (const auto locked = owner.lock()) {
            std::apply([&](const auto&... front) { std::invoke(f, front..., std::forward<decltype(args)>(args)...); }, bound);
        }
    };
}

} // namespace std_utils

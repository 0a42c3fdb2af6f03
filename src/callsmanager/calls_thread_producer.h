#pragma once

// Base of the components that do their work on the calls thread. Work and callbacks hold the
// component only weakly, so a late completion after the component is gone does nothing.

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "callsmanager/calls_thread.h"
#include "foundation/not_nullable_ptr.h"

namespace Calls {

namespace Utils {
// Marks a function that a stream callback posts once per notification: it is copied into each
// posted task instead of being moved into the first.
template <class F>
struct NonMovable {
    F fn;
};
template <class F>
NonMovable(F) -> NonMovable<F>;

template <class F>
inline constexpr bool isNonMovable = false;
template <class F>
inline constexpr bool isNonMovable<NonMovable<F>> = true;
} // namespace Utils

// Owner derives from Utilities::GuardedSharedFromThis<Owner> (or std::enable_shared_from_this).
template <class Owner>
class CallsThreadProducerMixin {
public:
    virtual ~CallsThreadProducerMixin() = default;

protected:
    explicit CallsThreadProducerMixin(std::shared_ptr<ICallsThreadScheduler> scheduler)
        : m_scheduler(std::move(scheduler))
    {
    }

    const std::shared_ptr<ICallsThreadScheduler>& scheduler() const { return m_scheduler.ptr(); }

    // Runs fn(owner, args...) on the calls thread while the owner lives: at once when called there.
    template <class F, class... Args>
    void inCallsThread(F fn, Args... args)
    {
        m_scheduler->dispatchToCallsThread(
            [weak = owner().weak_from_this(), fn = std::move(fn), ... args = std::move(args)]() mutable {
                if (const std::shared_ptr<Owner> self = weak.lock()) {
                    fn(self, args...);
                }
            });
    }

    // A callable for the RPC library or a timer that takes `const Args&...` from any thread and
    // posts fn with copies of them to the calls thread. A fn that takes the owner first runs only
    // while the owner lives; one that does not runs regardless.
    template <class... Args, class F>
    auto inCallsThreadCallback(F fn)
    {
        if constexpr (Utils::isNonMovable<F>) {
            return makeCallback<Args...>(std::move(fn.fn), [](auto& stored) { return stored; });
        } else {
            return makeCallback<Args...>(std::move(fn), [](auto& stored) { return std::move(stored); });
        }
    }

private:
    Owner& owner() { return static_cast<Owner&>(*this); }

    template <class... Args, class F, class Take>
    auto makeCallback(F fn, Take take)
    {
        if constexpr (std::is_invocable_v<F&, const std::shared_ptr<Owner>&, const Args&...>) {
            return [weak = owner().weak_from_this(), fn = std::move(fn), take](const Args&... args) mutable {
                if (const std::shared_ptr<Owner> self = weak.lock()) {
                    self->inCallsThread(take(fn), args...);
                }
            };
        } else {
            return [scheduler = m_scheduler.ptr(), fn = std::move(fn), take](const Args&... args) mutable {
                scheduler->dispatchToCallsThread([call = take(fn), ... values = args]() mutable { call(values...); });
            };
        }
    }

    Utilities::NotNullablePtr<std::shared_ptr<ICallsThreadScheduler>> m_scheduler;
};

} // namespace Calls

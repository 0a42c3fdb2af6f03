#pragma once

#include "foundation/coroutine/thread.h"

#include <concepts>
#include <coroutine>
#include <memory>
#include <type_traits>
#include <utility>

namespace Coroutine {

// Moves the awaiting coroutine onto a thread; the lifetime guards the hop.
class ThreadAwaitable {
public:
    ThreadAwaitable(std::shared_ptr<IThread> thread, Lifetime lifetime)
        : m_thread(std::move(thread))
        , m_lifetime(std::move(lifetime))
    {
    }

    bool await_ready() const { return m_thread->isAwaitReady(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // The worker may resume or destroy the coroutine, and with it this awaitable, before
        // onAwaitSuspend returns: keep the thread alive through the call.
        const auto thread = m_thread;
        thread->onAwaitSuspend(handle, m_lifetime);
    }

    void await_resume() const { m_thread->onAwaitResume(); }

private:
    // Destroyed in reverse order: the lifetime first, then the thread.
    std::shared_ptr<IThread> m_thread;
    Lifetime m_lifetime;
};

// Shared between an awaited task and its awaiter. The mark is set when the task, at its end, has
// destroyed the awaiter instead of resuming it, or was itself destroyed while the awaiter waited.
struct LifeTimeGuardData {
    Lifetime lifetime;
    bool awaiterDestroyed = false;
};

namespace Detail {

inline bool hasEnded(const Lifetime& lifetime) { return lifetime.has_value() && lifetime->expired(); }

// GCC 12 deduces the object parameter of a member coroutine as a reference type in the promise's
// constructor, hence the remove_cvref.
template <typename Owner>
concept LifetimeOwner = std::derived_from<std::remove_cvref_t<Owner>, ContextLifetimeBase> &&
    requires(std::remove_reference_t<Owner>& owner)
{
    owner.weak_from_this().lock();
};

// The lifetime of a coroutine that is a member of a shared-owned lifetime object: present in every
// case, empty when the object is no longer owned.
template <LifetimeOwner Owner>
Lifetime lifetimeOf(Owner& owner)
{
    std::shared_ptr<const ContextLifetimeBase> locked = owner.weak_from_this().lock();
    return std::weak_ptr<const ContextLifetimeBase>(locked);
}

template <typename Transformer>
Transformer makeTransformer(const Lifetime& lifetime)
{
    if constexpr (std::constructible_from<Transformer, const Lifetime&>) {
        return Transformer(lifetime);
    } else {
        return Transformer();
    }
}

template <typename Transformer, typename Awaited>
concept Transforms = requires(Transformer& transformer, Awaited&& awaited)
{
    transformer.await_transform(std::forward<Awaited>(awaited));
};

// The await transformers of a promise, as its bases; co_await goes through the first of them that
// accepts the awaited object.
template <typename... Transformers>
class AwaitTransformers : public Transformers... {
public:
    explicit AwaitTransformers(const Lifetime& lifetime)
        : Transformers(makeTransformer<Transformers>(lifetime))...
    {
    }

    template <typename Awaited>
    decltype(auto) await_transform(Awaited&& awaited)
    {
        return transformWith<Transformers...>(std::forward<Awaited>(awaited));
    }

private:
    template <typename First, typename... Rest, typename Awaited>
    decltype(auto) transformWith(Awaited&& awaited)
    {
        if constexpr (Transforms<First, Awaited>) {
            return static_cast<First&>(*this).await_transform(std::forward<Awaited>(awaited));
        } else {
            static_assert(sizeof...(Rest) > 0, "no await transformer of this coroutine accepts the awaited object");
            return transformWith<Rest...>(std::forward<Awaited>(awaited));
        }
    }
};

} // namespace Detail

// co_await of a ContextThread (guarded by the context's lifetime) or of a thread (guarded by the
// coroutine's own lifetime).
class ThreadAwaitTransformer {
public:
    explicit ThreadAwaitTransformer(Lifetime lifetime)
        : m_lifetime(std::move(lifetime))
    {
    }

    ThreadAwaitable await_transform(const ContextThread& context) const
    {
        ContextThread copy = context;
        return ThreadAwaitable(std::move(copy.thread), std::move(copy.lifetime));
    }

    template <std::derived_from<IThread> T>
    ThreadAwaitable await_transform(std::shared_ptr<T> thread) const
    {
        return ThreadAwaitable(std::move(thread), m_lifetime);
    }

private:
    Lifetime m_lifetime;
};

// Keeps its own copy of the coroutine's lifetime for awaiting events; no awaitable of this library
// goes through it.
class EventAwaitTransformer {
public:
    explicit EventAwaitTransformer(Lifetime lifetime)
        : m_lifetime(std::move(lifetime))
    {
    }

    const Lifetime& lifetime() const { return m_lifetime; }

private:
    Lifetime m_lifetime;
};

} // namespace Coroutine

#pragma once

#include "foundation/coroutine/awaitables.h"

#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <variant>

namespace Coroutine {

template <typename T, typename... Transformers>
class TransformableTask;

namespace Detail {

// Result of a task: 0 nothing yet, 1 the value, 2 the exception.
template <typename T>
class TaskResult {
public:
    template <typename U = T>
    requires std::constructible_from<T, U&&>
    void return_value(U&& value) { m_result.template emplace<1>(std::forward<U>(value)); }

    void unhandled_exception() { m_result.template emplace<2>(std::current_exception()); }

    bool hasValue() const { return m_result.index() == 1; }

    T takeResult()
    {
        if (m_result.index() == 2) {
            std::rethrow_exception(std::get<2>(m_result));
        }
        T value = std::move(std::get<1>(m_result));
        m_result.template emplace<0>();
        return value;
    }

private:
    std::variant<std::monostate, T, std::exception_ptr> m_result;
};

template <>
class TaskResult<void> {
public:
    void return_void() {}
    void unhandled_exception() { m_exception = std::current_exception(); }
    bool hasValue() const { return false; }

    void takeResult()
    {
        if (m_exception) {
            std::rethrow_exception(m_exception);
        }
    }

private:
    std::exception_ptr m_exception;
};

} // namespace Detail

// The promise of a task. A coroutine that is a member of a shared-owned ContextLifetimeBase is
// bound to that object's lifetime; any other coroutine to none.
template <typename T, typename... Transformers>
class TransformableTaskPromise : public Detail::AwaitTransformers<Transformers...>, public Detail::TaskResult<T> {
    using Handle = std::coroutine_handle<TransformableTaskPromise>;

public:
    TransformableTaskPromise()
        : Detail::AwaitTransformers<Transformers...>(Lifetime{})
    {
    }

    template <Detail::LifetimeOwner Owner, typename... Args>
    explicit TransformableTaskPromise(Owner& owner, Args&...)
        : Detail::AwaitTransformers<Transformers...>(Detail::lifetimeOf(owner))
    {
    }

    // Destroyed while an awaiter still waits for it (its own lifetime ended on a thread, say): the
    // awaiter can never continue, so it goes too.
    ~TransformableTaskPromise()
    {
        if (const auto continuation = std::exchange(m_continuation, {})) {
            if (m_guard) {
                m_guard->awaiterDestroyed = true;
            }
            continuation.destroy();
        }
    }

    TransformableTaskPromise(const TransformableTaskPromise&) = delete;
    TransformableTaskPromise& operator=(const TransformableTaskPromise&) = delete;

    TransformableTask<T, Transformers...> get_return_object()
    {
        return TransformableTask<T, Transformers...>(Handle::from_promise(*this));
    }

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }

        std::coroutine_handle<> await_suspend(Handle self) noexcept
        {
            auto& promise = self.promise();
            if (!promise.m_continuation) {
                return std::noop_coroutine();
            }
            const auto guard = promise.m_guard;
            if (guard && Detail::hasEnded(guard->lifetime)) {
                // The awaiter's owner is gone: destroy the awaiter instead of resuming it. The task
                // object lives in the awaiter, sees the mark and leaves this frame to us.
                guard->awaiterDestroyed = true;
                std::exchange(promise.m_continuation, {}).destroy();
                self.destroy();
                return std::noop_coroutine();
            }
            return std::exchange(promise.m_continuation, {});
        }

        void await_resume() noexcept {}
    };

    FinalAwaiter final_suspend() noexcept { return {}; }

private:
    template <typename, typename...>
    friend class TransformableTask;
    template <typename>
    friend class TaskAwaitable;

    std::coroutine_handle<> m_continuation;
    std::shared_ptr<LifeTimeGuardData> m_guard;
};

// A coroutine that yields a T (or nothing). It starts when awaited, runs on the awaiter's thread
// and hands its value or exception to the awaiter.
template <typename T, typename... Transformers>
class [[nodiscard]] TransformableTask {
public:
    using promise_type = TransformableTaskPromise<T, Transformers...>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit TransformableTask(Handle handle)
        : m_handle(handle)
    {
    }

    TransformableTask(TransformableTask&& other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
        , m_guard(std::move(other.m_guard))
    {
    }

    TransformableTask& operator=(TransformableTask&& other) noexcept
    {
        if (this != &other) {
            release();
            m_handle = std::exchange(other.m_handle, {});
            m_guard = std::move(other.m_guard);
        }
        return *this;
    }

    TransformableTask(const TransformableTask&) = delete;
    TransformableTask& operator=(const TransformableTask&) = delete;

    ~TransformableTask() { release(); }

private:
    template <typename>
    friend class TaskAwaitable;

    void release()
    {
        // A marked guard: the frame is finishing its final step (or being destroyed) and frees itself.
        if (m_handle && !(m_guard && m_guard->awaiterDestroyed)) {
            m_handle.promise().m_continuation = {};
            m_handle.destroy();
        }
        m_handle = {};
        m_guard.reset();
    }

    Handle m_handle;
    std::shared_ptr<LifeTimeGuardData> m_guard;
};

template <typename Task>
class TaskAwaitable {
public:
    TaskAwaitable(Task& task, const Lifetime& awaiterLifetime)
        : m_task(task)
    {
        auto guard = std::make_shared<LifeTimeGuardData>();
        guard->lifetime = awaiterLifetime;
        m_task.m_guard = guard;
        promise().m_guard = std::move(guard);
    }

    bool await_ready() const { return promise().hasValue(); }

    // Symmetric transfer into the task, which starts here if it has not run yet.
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiter)
    {
        if (m_task.m_handle.done()) {
            return awaiter;
        }
        promise().m_continuation = awaiter;
        return m_task.m_handle;
    }

    decltype(auto) await_resume() { return promise().takeResult(); }

private:
    auto& promise() const { return m_task.m_handle.promise(); }

    Task& m_task;
};

// co_await of a task, guarded by the awaiting coroutine's lifetime.
class TransformableTaskAwaitTransformer {
public:
    explicit TransformableTaskAwaitTransformer(Lifetime lifetime)
        : m_lifetime(std::move(lifetime))
    {
    }

    template <typename T, typename... Ts>
    TaskAwaitable<TransformableTask<T, Ts...>> await_transform(TransformableTask<T, Ts...>& task) const
    {
        return TaskAwaitable<TransformableTask<T, Ts...>>(task, m_lifetime);
    }

    template <typename T, typename... Ts>
    TaskAwaitable<TransformableTask<T, Ts...>> await_transform(TransformableTask<T, Ts...>&& task) const
    {
        return TaskAwaitable<TransformableTask<T, Ts...>>(task, m_lifetime);
    }

private:
    Lifetime m_lifetime;
};

// The task type of the messenger components.
template <typename T = void>
using Task = TransformableTask<T, ThreadAwaitTransformer, EventAwaitTransformer, TransformableTaskAwaitTransformer>;

} // namespace Coroutine

#pragma once

#include "foundation/coroutine/awaitables.h"
#include "foundation/coroutine/task.h"

#include <coroutine>

namespace Coroutine {

// Logs an exception that escaped a fire-and-forget coroutine; called while it is being handled.
class LoggerExceptionHandler {
public:
    void handleException() const;
};

template <typename ExceptionHandler, typename... Transformers>
class TransformableFireAndForget;

// The promise of a coroutine that nobody awaits: it starts at once, frees its frame when its body
// ends and hands an escaping exception to the exception handler, which ends it there.
template <typename ExceptionHandler, typename... Transformers>
class TransformableFireAndForgetPromise : public ExceptionHandler, public Detail::AwaitTransformers<Transformers...> {
public:
    TransformableFireAndForgetPromise()
        : Detail::AwaitTransformers<Transformers...>(Lifetime{})
    {
    }

    template <Detail::LifetimeOwner Owner, typename... Args>
    explicit TransformableFireAndForgetPromise(Owner& owner, Args&...)
        : Detail::AwaitTransformers<Transformers...>(Detail::lifetimeOf(owner))
    {
    }

    TransformableFireAndForget<ExceptionHandler, Transformers...> get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}

    void unhandled_exception() noexcept
    {
        try {
            ExceptionHandler::handleException();
        } catch (...) {
        }
    }
};

template <typename ExceptionHandler, typename... Transformers>
class TransformableFireAndForget {
public:
    using promise_type = TransformableFireAndForgetPromise<ExceptionHandler, Transformers...>;
};

// The fire-and-forget coroutine type of the messenger components.
using FireAndForget = TransformableFireAndForget<LoggerExceptionHandler, ThreadAwaitTransformer, EventAwaitTransformer,
                                                 TransformableTaskAwaitTransformer>;

} // namespace Coroutine

#pragma once

#include "core/exec/scheduler.h"

#include <functional>
#include <memory>
#include <utility>

namespace camera::models {

using ExecutionContextSPtr = std::shared_ptr<foundation::execution::boost_impl::SingleThreadExecutionContext>;

// Queues `f` on the context's thread behind everything queued, holding the backend weakly: once the
// backend is gone the task is dropped unrun and false comes back. Exceptions stay inside the task.
inline bool postTask(const ExecutionContextSPtr& context, std::function<void()> f)
{
    std::weak_ptr<foundation::execution::boost_impl::IoContextBackend> weakBackend = context->backend();
    const auto backend = weakBackend.lock();
    if (!backend)
        return false;
    backend->postImpl(foundation::execution::internal::ExceptionHandler(std::move(f), 0, "task", {}));
    return true;
}

} // namespace camera::models

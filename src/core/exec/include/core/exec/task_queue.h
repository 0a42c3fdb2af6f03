#pragma once

// WebRTC task queues on the calls core's execution contexts: every queue is a strand of one context,
// so queues of a pool run in parallel while the tasks of one queue run one at a time, in order.

#include "core/exec/execution_context.h"
#include "core/exec/scheduler.h"

#include <api/task_queue/task_queue_base.h>
#include <api/task_queue/task_queue_factory.h>
#include <api/units/time_delta.h>

#include <boost/asio/system_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace calls::tasks {

using TaskQueueFactoryPtr = std::unique_ptr<webrtc::TaskQueueFactory>;
using TaskQueueFactorySPtr = std::shared_ptr<webrtc::TaskQueueFactory>;
using TaskQueuePtr = std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter>;

// Due time of a delayed task, in nanoseconds of the system clock.
using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// A delay in microseconds rounded to whole milliseconds, half away from zero.
std::chrono::milliseconds roundToMilliseconds(std::int64_t microseconds);

template <class ExecutionContext>
class TaskQueue final : public webrtc::TaskQueueBase {
public:
    using StrandBackend = typename ExecutionContext::StrandBackend;

    TaskQueue(std::string name, std::shared_ptr<ExecutionContext> context);

    // Blocks until no task of the queue runs any more, drops what is still queued or delayed and
    // frees the queue. Called from a task of this queue or of its dedicated thread it could never
    // return: that is reported and the queue stops without waiting.
    void Delete() override;
    void PostTask(absl::AnyInvocable<void() &&> task) override;
    void PostDelayedTask(absl::AnyInvocable<void() &&> task, webrtc::TimeDelta delay) override;
    void PostDelayedHighPrecisionTask(absl::AnyInvocable<void() &&> task, webrtc::TimeDelta delay) override;

    const std::string& name() const;
    std::uint64_t schedulerId() const;

private:
    struct State;

    ~TaskQueue() override;

    std::shared_ptr<State> m_state;
};

template <class ExecutionContext>
class TaskQueueFactory final : public webrtc::TaskQueueFactory {
public:
    explicit TaskQueueFactory(std::shared_ptr<ExecutionContext> context);
    // Every priority gives the same kind of queue.
    std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> CreateTaskQueue(absl::string_view name,
                                                                                     Priority priority) const override;

private:
    std::shared_ptr<ExecutionContext> m_executionContext;
};

// Lets several owners of a factory share one.
class SharedProxyFactory final : public webrtc::TaskQueueFactory {
public:
    static std::unique_ptr<SharedProxyFactory> create(std::shared_ptr<webrtc::TaskQueueFactory> factory);
    explicit SharedProxyFactory(std::shared_ptr<webrtc::TaskQueueFactory> factory);
    std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> CreateTaskQueue(absl::string_view name,
                                                                                     Priority priority) const override;

private:
    std::shared_ptr<webrtc::TaskQueueFactory> m_factory;
};

namespace impl {

// Only its lifetime matters: an owner hands out weak references to its token with its callbacks and
// replaces the token to make every callback handed out so far do nothing.
struct TokenObject {};

std::shared_ptr<TokenObject> makeTokenObject();

} // namespace impl

using ThreadPoolTaskQueue = TaskQueue<foundation::execution::boost_impl::ThreadPoolExecutionContext>;
using SingleThreadTaskQueue = TaskQueue<foundation::execution::boost_impl::SingleThreadExecutionContext>;

TaskQueueFactoryPtr
createTaskQueueFactoryOnTopOfSharedThreadPool(foundation::execution::ExecutionContextManagerSPtr executionContextManager);
TaskQueueFactoryPtr
createTaskQueueFactoryOnTopOfDedicatedThreadPool(foundation::execution::ExecutionContextManagerSPtr executionContextManager,
                                                 std::size_t threads);
// Every call starts a new thread, which runs until the manager goes.
TaskQueueFactoryPtr
createTaskQueueFactoryOnTopOfDedicatedThread(foundation::execution::ExecutionContextManagerSPtr executionContextManager);

} // namespace calls::tasks

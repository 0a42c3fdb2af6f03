#include "core/exec/task_queue.h"

#include <spdlog/spdlog.h>

#include <future>
#include <type_traits>
#include <vector>

namespace calls::tasks {

using foundation::execution::ExecutionContextManagerSPtr;
using foundation::execution::Scheduler;
using foundation::execution::Strand;
using foundation::execution::boost_impl::SingleThreadExecutionContext;
using foundation::execution::boost_impl::ThreadPoolExecutionContext;

namespace {

using QueueTask = absl::AnyInvocable<void() &&>;

// Timers of a queue whose context never started need some executor; they are never waited on.
boost::asio::any_io_executor dormantExecutor()
{
    static boost::asio::io_context dormant;
    return dormant.get_executor();
}

template <class ExecutionContext>
boost::asio::any_io_executor timerExecutor(const ExecutionContext& context)
{
    if (const auto& backend = context.backend())
        return backend->executor();
    return dormantExecutor();
}

} // namespace

std::chrono::milliseconds roundToMilliseconds(std::int64_t microseconds)
{
    auto milliseconds = microseconds / 1000;
    const auto remainder = microseconds % 1000;
    if (remainder >= 500)
        ++milliseconds;
    else if (remainder < -500)
        --milliseconds;
    return std::chrono::milliseconds(milliseconds);
}

// Everything the queue's tasks and timer completions touch lives here, so that a late completion
// finds the working flag clear instead of a freed queue.
template <class ExecutionContext>
struct TaskQueue<ExecutionContext>::State {
    using DelayedKey = std::pair<TimePoint, std::uint64_t>;

    State(std::string queueName, std::shared_ptr<ExecutionContext> executionContext)
        : name(std::move(queueName))
        , context(std::move(executionContext))
        , timer(timerExecutor(*context))
        , strand(context->createStrandImpl())
        , scheduler(strand)
    {
        if (!strand)
            working.store(false);
    }

    std::string name;
    std::atomic<bool> working{true};
    std::mutex mutex;
    std::map<DelayedKey, QueueTask> delayed;
    std::uint64_t sequence = 0;
    std::shared_ptr<ExecutionContext> context;
    boost::asio::system_timer timer;
    std::shared_ptr<Strand<StrandBackend>> strand;
    Scheduler<StrandBackend> scheduler;
    // The queue that owns this state; read only while the working flag is set.
    webrtc::TaskQueueBase* queue = nullptr;

    static void runTask(State& state, QueueTask&& task)
    {
        if (!state.working.load())
            return;
        CurrentTaskQueueSetter setter(state.queue);
        try {
            std::move(task)();
        } catch (const std::exception& e) {
            spdlog::default_logger_raw()->error("TaskQueue: the task raised an exception: {}", e.what());
        }
    }

    // Mutex held.
    void scheduleDelayedExecution(TimePoint dueTime)
    {
        try {
            timer.expires_at(std::chrono::time_point_cast<std::chrono::system_clock::duration>(dueTime));
        } catch (const boost::system::system_error& e) {
            spdlog::default_logger_raw()->trace("Boost.Asio timer has failed: {}", e.what());
            return;
        }
        timer.async_wait([weak = weakFrom()](const boost::system::error_code& error) {
            if (error == boost::asio::error::operation_aborted)
                return;
            if (error) {
                spdlog::default_logger_raw()->trace("Failed to wait on Boost.Asio timer: {}", error.message());
                return;
            }
            const auto self = weak.lock();
            if (!self)
                return;
            self->scheduler.dispatch(self->scheduler.makeTask([weak] {
                if (const auto state = weak.lock())
                    state->runExpiredTasks();
            }));
        });
    }

    void runExpiredTasks()
    {
        const auto now = std::chrono::system_clock::now();
        if (!working.load())
            return;
        std::vector<QueueTask> batch;
        {
            std::lock_guard lock(mutex);
            while (!delayed.empty() && delayed.begin()->first.first <= now) {
                if (delayed.begin()->second)
                    batch.push_back(std::move(delayed.begin()->second));
                delayed.erase(delayed.begin());
            }
            if (!delayed.empty())
                scheduleDelayedExecution(delayed.begin()->first.first);
        }
        for (auto& task : batch)
            runTask(*this, std::move(task));
    }

    // Never called from the queue's own strand or dedicated thread (reported by the caller).
    void stopWorkingSync()
    {
        if (!working.exchange(false))
            return;
        if (!strand || !context->isStarted())
            return;
        std::promise<void> barrier;
        auto done = barrier.get_future();
        scheduler.post(scheduler.makeTask([barrier = std::move(barrier)]() mutable { barrier.set_value(); }));
        done.get();
    }

    bool runsOnCallingThread() const
    {
        if (strand && strand->runningInThisThread())
            return true;
        if constexpr (std::is_same_v<ExecutionContext, SingleThreadExecutionContext>)
            return context->runningInThisThread();
        return false;
    }

    std::weak_ptr<State> weakFrom() { return self; }
    std::weak_ptr<State> self;
};

template <class ExecutionContext>
TaskQueue<ExecutionContext>::TaskQueue(std::string name, std::shared_ptr<ExecutionContext> context)
    : m_state(std::make_shared<State>(std::move(name), std::move(context)))
{
    m_state->self = m_state;
    m_state->queue = this;
}

template <class ExecutionContext>
TaskQueue<ExecutionContext>::~TaskQueue() = default;

template <class ExecutionContext>
const std::string& TaskQueue<ExecutionContext>::name() const
{
    return m_state->name;
}

template <class ExecutionContext>
std::uint64_t TaskQueue<ExecutionContext>::schedulerId() const
{
    return m_state->scheduler.schedulerId();
}

template <class ExecutionContext>
void TaskQueue<ExecutionContext>::Delete()
{
    auto& state = *m_state;
    const bool fromInside = state.runsOnCallingThread();
    if (fromInside) {
        // Waiting here would wait for ourselves.
        CALLS_ASSERT_MSG(!fromInside, "a task queue is deleted from its own thread");
        state.working.store(false);
    } else {
        state.stopWorkingSync();
    }
    {
        std::lock_guard lock(state.mutex);
        state.timer.cancel();
        state.delayed.clear();
    }
    if (fromInside && state.strand) {
        // The running task may still use the queue: free it once that task has returned.
        state.scheduler.post(state.scheduler.makeTask([queue = this] { delete queue; }));
        return;
    }
    delete this;
}

template <class ExecutionContext>
void TaskQueue<ExecutionContext>::PostTask(absl::AnyInvocable<void() &&> task)
{
    auto& state = *m_state;
    if (!state.working.load())
        return;
    state.scheduler.post(state.scheduler.makeTask(
        [state = m_state, task = std::move(task)]() mutable { State::runTask(*state, std::move(task)); }));
}

template <class ExecutionContext>
void TaskQueue<ExecutionContext>::PostDelayedTask(absl::AnyInvocable<void() &&> task, webrtc::TimeDelta delay)
{
    auto& state = *m_state;
    if (!state.working.load())
        return;
    std::lock_guard lock(state.mutex);
    const TimePoint dueTime = std::chrono::system_clock::now() + roundToMilliseconds(delay.us());
    const bool earliest = state.delayed.empty() || dueTime < state.delayed.begin()->first.first;
    state.delayed.emplace(std::make_pair(dueTime, state.sequence++), std::move(task));
    if (earliest)
        state.scheduleDelayedExecution(dueTime);
}

template <class ExecutionContext>
void TaskQueue<ExecutionContext>::PostDelayedHighPrecisionTask(absl::AnyInvocable<void() &&> task, webrtc::TimeDelta delay)
{
    PostDelayedTask(std::move(task), delay);
}

template <class ExecutionContext>
TaskQueueFactory<ExecutionContext>::TaskQueueFactory(std::shared_ptr<ExecutionContext> context)
    : m_executionContext(std::move(context))
{
    CALLS_ASSERT(m_executionContext->isStarted());
}

template <class ExecutionContext>
std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter>
TaskQueueFactory<ExecutionContext>::CreateTaskQueue(absl::string_view name, Priority) const
{
    CALLS_ASSERT(m_executionContext->isStarted());
    return TaskQueuePtr(new TaskQueue<ExecutionContext>(std::string(name), m_executionContext));
}

template class TaskQueue<ThreadPoolExecutionContext>;
template class TaskQueue<SingleThreadExecutionContext>;
template class TaskQueueFactory<ThreadPoolExecutionContext>;
template class TaskQueueFactory<SingleThreadExecutionContext>;

std::unique_ptr<SharedProxyFactory> SharedProxyFactory::create(std::shared_ptr<webrtc::TaskQueueFactory> factory)
{
    return std::make_unique<SharedProxyFactory>(std::move(factory));
}

SharedProxyFactory::SharedProxyFactory(std::shared_ptr<webrtc::TaskQueueFactory> factory)
    : m_factory(std::move(factory))
{
}

std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> SharedProxyFactory::CreateTaskQueue(absl::string_view name,
                                                                                                     Priority priority) const
{
    return m_factory->CreateTaskQueue(name, priority);
}

std::shared_ptr<impl::TokenObject> impl::makeTokenObject() { return std::make_shared<TokenObject>(); }

namespace {

template <class ExecutionContext>
TaskQueueFactoryPtr makeFactory(std::shared_ptr<ExecutionContext> contextSPtr, bool start)
{
    CALLS_ASSERT(contextSPtr);
    if (!contextSPtr)
        return nullptr;
    if (start)
        contextSPtr->startImpl();
    return std::make_unique<TaskQueueFactory<ExecutionContext>>(std::move(contextSPtr));
}

} // namespace

TaskQueueFactoryPtr createTaskQueueFactoryOnTopOfSharedThreadPool(ExecutionContextManagerSPtr executionContextManager)
{
    CALLS_ASSERT(executionContextManager);
    if (!executionContextManager)
        return nullptr;
    return makeFactory(executionContextManager->sharedThreadPool(), false);
}

TaskQueueFactoryPtr createTaskQueueFactoryOnTopOfDedicatedThreadPool(ExecutionContextManagerSPtr executionContextManager,
                                                                     std::size_t threads)
{
    CALLS_ASSERT(executionContextManager);
    if (!executionContextManager)
        return nullptr;
    return makeFactory(executionContextManager->createThreadPoolExecutionContext(threads), true);
}

TaskQueueFactoryPtr createTaskQueueFactoryOnTopOfDedicatedThread(ExecutionContextManagerSPtr executionContextManager)
{
    CALLS_ASSERT(executionContextManager);
    if (!executionContextManager)
        return nullptr;
    return makeFactory(executionContextManager->createSingleThreadExecutionContext(), true);
}

} // namespace calls::tasks

#pragma once

// The calls core's executor: an internal and an external queue over one task queue factory, reached
// by naming a thread kind, and an adaptor of each queue for the continuations of boost futures.

#include "core/exec/task_queue.h"

#include <absl/functional/any_invocable.h>

#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <boost/thread/executors/executor.hpp>
#include <boost/thread/future.hpp>

#include <atomic>
#include <shared_mutex>
#include <memory>
#include <string_view>
#include <utility>

namespace calls::common {

enum class TaskThread {
    immediate = 0,
    internal = 1,
    external = 2,
};

// "immediate", "internal", "external"; any other value is reported and gives an empty text.
std::string_view toString(TaskThread thread);

class TaskExecutor {
public:
    using Task = absl::AnyInvocable<void()>;

    // Runs the work it is given as tasks of one queue; it never lends that work to a caller.
    class TaskQueueBoostExecutor final : public boost::executors::executor {
    public:
        explicit TaskQueueBoostExecutor(webrtc::TaskQueueBase* queue);
        // Blocks until the task the queue runs, if any, has returned; later work is dropped.
        void close() override;
        bool closed() override;
        void submit(work&& closure) override;
        bool try_executing_one() override;

        // Both drop the task once closed; a post never races with the queue's deletion.
        void post(absl::AnyInvocable<void() &&> task);
        void postDelayed(absl::AnyInvocable<void() &&> task, webrtc::TimeDelta delay);

    private:
        webrtc::TaskQueueBase* m_queue;
        std::shared_mutex m_mutex;
        bool m_closed = false;
    };

    explicit TaskExecutor(calls::tasks::TaskQueueFactorySPtr factory);
    ~TaskExecutor();
    TaskExecutor(const TaskExecutor&) = delete;
    TaskExecutor& operator=(const TaskExecutor&) = delete;

    static void createInstance(calls::tasks::TaskQueueFactorySPtr factory);
    static TaskExecutor& getInstanceRef();
    // Closes the process-wide executor, external queue first. Not from a task of either queue.
    static void closeInstance();
    // Drops the process-wide executor; only for tests that build it again.
    static void resetInstance();

    void post(TaskThread thread, Task task);
    void post(TaskThread thread, Task task, boost::posix_time::seconds delay);
    // immediate runs the task before returning; the other kinds post it.
    void execute(TaskThread thread, Task task);

    webrtc::TaskQueueBase* getInternalQueue() const { return m_internalQueue.get(); }
    webrtc::TaskQueueBase* getExternalQueue() const { return m_externalQueue.get(); }

    // The handler receives the completed future, always later as a task of the chosen queue, also
    // when the future is ready already. Without that queue, or once it is closed, the handler is
    // destroyed uncalled and the outcome is ignored. An exception leaving the handler is lost.
    template <class T, class F>
    void then(boost::future<T>& future, TaskThread thread, F&& handler)
    {
        if (auto* executor = boostExecutor(thread)) {
            (void)future.then(*executor, std::forward<F>(handler));
            return;
        }
        (void)future.then(boost::launch::sync, [](boost::future<T>) {});
    }

    // The same for a shared future; the caller's copy stays valid.
    template <class T, class F>
    void then(boost::shared_future<T>& future, TaskThread thread, F&& handler)
    {
        if (auto* executor = boostExecutor(thread)) {
            (void)future.then(*executor, std::forward<F>(handler));
            return;
        }
        (void)future.then(boost::launch::sync, [](boost::shared_future<T>) {});
    }

private:
    TaskQueueBoostExecutor* boostExecutor(TaskThread thread);

    static std::shared_ptr<TaskExecutor> theInstance;

    calls::tasks::TaskQueueFactorySPtr m_factory;
    calls::tasks::TaskQueuePtr m_internalQueue;
    calls::tasks::TaskQueuePtr m_externalQueue;
    TaskQueueBoostExecutor m_internalExecutor;
    TaskQueueBoostExecutor m_externalExecutor;
};

} // namespace calls::common

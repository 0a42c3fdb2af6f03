#include "states/task_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "foundation/check_exception.h"
#include "log.h"

namespace TaskQueue {
namespace {

constexpr const char* kSource = "components/state_controller/src/task_queue";

// Shared with the worker, so that a queue destroyed from one of its own tasks can let its thread
// finish on its own.
struct QueueState {
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::deque<std::function<void()>> tasks;
    bool stopped = false;
};

void runWorker(const std::shared_ptr<QueueState>& state)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wakeUp.wait(lock, [&] { return state->stopped || !state->tasks.empty(); });
            if (state->stopped) {
                return;
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        try {
            task();
        } catch (...) {
            CALLS_LOG(Logger::Severity::Error, "TaskQueue", kSource, "run", "task failed: {}",
                      Utilities::GetCurrentExceptionInfo());
        }
    }
}

class SerialTaskQueue final : public ITaskQueue {
public:
    SerialTaskQueue()
        : m_state(std::make_shared<QueueState>())
        , m_worker([state = m_state] { runWorker(state); })
    {
    }

    ~SerialTaskQueue() override
    {
        {
            // Dropped before the worker is joined, and outside the lock: a dropped task may own
            // what the running one waits for.
            std::deque<std::function<void()>> dropped;
            {
                std::lock_guard lock(m_state->mutex);
                m_state->stopped = true;
                dropped.swap(m_state->tasks);
            }
        }
        m_state->wakeUp.notify_all();
        if (m_worker.get_id() == std::this_thread::get_id()) {
            // Destroyed by the task that runs now: the worker ends when that task returns.
            m_worker.detach();
        } else {
            m_worker.join();
        }
    }

    void postTask(std::function<void()> task) override
    {
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->stopped) {
                return;
            }
            m_state->tasks.push_back(std::move(task));
        }
        m_state->wakeUp.notify_one();
    }

private:
    std::shared_ptr<QueueState> m_state;
    std::thread m_worker;
};

} // namespace

std::unique_ptr<ITaskQueue> createTaskQueue() { return std::make_unique<SerialTaskQueue>(); }

} // namespace TaskQueue

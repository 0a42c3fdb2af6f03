#pragma once

#include "foundation/coroutine/fire_and_forget.h"
#include "foundation/scheduler.h"
#include "foundation/thread_pool.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ExecutionTest {

constexpr std::chrono::seconds kGenerousTimeout{10};

// Polls a condition that another thread makes true; false when it never did within the timeout.
template <typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = kGenerousTimeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A one-shot event between threads.
class Event {
public:
    // Notifies under the lock: a waiter that owns the event may destroy it as soon as it wakes.
    void set()
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        m_changed.notify_all();
    }
    bool isSet() const
    {
        std::lock_guard lock(m_mutex);
        return m_set;
    }
    bool wait(std::chrono::milliseconds timeout = kGenerousTimeout) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_set; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_set = false;
};

// Values appended from several threads.
template <typename T>
class SharedLog {
public:
    void add(T value)
    {
        std::lock_guard lock(m_mutex);
        m_values.push_back(std::move(value));
    }
    std::vector<T> values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    std::size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_values.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<T> m_values;
};

// A tick source driven by the test: tick(now) calls the scheduler as its timer thread would.
class ManualTickSource final : public Utilities::ISchedulerTimer {
public:
    struct State {
        std::function<void(std::chrono::steady_clock::time_point)> onTick;
        bool stopped = false;
    };

    explicit ManualTickSource(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    ~ManualTickSource() override { m_state->onTick = nullptr; }

    void start(std::function<void(std::chrono::steady_clock::time_point)> onTick) override
    {
        m_state->onTick = std::move(onTick);
    }
    void stop() override { m_state->stopped = true; }

private:
    std::shared_ptr<State> m_state;
};

// A pool that keeps what it is given; the test runs the tasks when it wants to.
class RecordingPool final : public Utilities::IThreadPool {
public:
    struct State {
        std::vector<std::shared_ptr<Utilities::ITask>> tasks;
        bool accept = true;
        // Called on every push, before the task is kept.
        std::function<void()> onPush;
        bool joined = false;
    };

    explicit RecordingPool(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    ~RecordingPool() override { m_state->joined = true; }

    bool pushBack(std::shared_ptr<Utilities::ITask> task) override
    {
        if (m_state->onPush) {
            m_state->onPush();
        }
        if (!m_state->accept) {
            return false;
        }
        m_state->tasks.push_back(std::move(task));
        return true;
    }
    bool pushFront(std::shared_ptr<Utilities::ITask> task) override { return pushBack(std::move(task)); }
    bool containsCurrentThread() const override { return false; }
    void join() override { m_state->joined = true; }

    // Runs and forgets every task handed over so far.
    static void runAll(State& state)
    {
        auto tasks = std::move(state.tasks);
        state.tasks.clear();
        for (auto& task : tasks) {
            task->execute();
        }
    }

private:
    std::shared_ptr<State> m_state;
};

// Keeps a coroutine thread's worker busy until released, so that what is queued meanwhile waits.
class BlockedThread {
public:
    explicit BlockedThread(const std::shared_ptr<Coroutine::IThread>& thread)
    {
        occupy(thread, m_started, m_release);
        m_started->wait();
    }
    ~BlockedThread() { release(); }
    BlockedThread(const BlockedThread&) = delete;
    BlockedThread& operator=(const BlockedThread&) = delete;

    void release() { m_release->set(); }

private:
    // The events are shared: the worker may still be inside wait() when this object is gone.
    static Coroutine::FireAndForget occupy(std::shared_ptr<Coroutine::IThread> thread, std::shared_ptr<Event> started,
                                           std::shared_ptr<Event> release)
    {
        co_await thread;
        started->set();
        release->wait();
    }

    std::shared_ptr<Event> m_started = std::make_shared<Event>();
    std::shared_ptr<Event> m_release = std::make_shared<Event>();
};

} // namespace ExecutionTest

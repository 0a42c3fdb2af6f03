#pragma once

#include "foundation/task.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace Utilities {

// Holds the queued tasks of a pool. It has no lock: the pool calls it under its own mutex.
class ITaskContainerAdapter {
public:
    virtual ~ITaskContainerAdapter() = default;
    virtual void emplaceBack(std::shared_ptr<ITask>&& task) = 0;
    virtual void emplaceFront(std::shared_ptr<ITask>&& task) = 0;
    virtual bool empty() const = 0;
    // The task that leaves next; the pool may move it out before pop().
    virtual std::shared_ptr<ITask>& top() = 0;
    virtual void pop() = 0;
};

// A heap of tasks: the highest priority() leaves first, tasks of equal priority in push order.
// The priority is read once, when the task is pushed.
class PriorityTaskQueue {
public:
    void push(std::shared_ptr<ITask>&& task);
    bool empty() const { return m_heap.empty(); }
    std::shared_ptr<ITask>& top() { return m_heap.front().task; }
    void pop();

private:
    struct Entry {
        std::shared_ptr<ITask> task;
        std::int32_t priority;
        std::uint64_t sequence;
    };
    struct LeavesLater {
        bool operator()(const Entry& a, const Entry& b) const
        {
            return a.priority != b.priority ? a.priority < b.priority : a.sequence > b.sequence;
        }
    };

    std::vector<Entry> m_heap;
    std::uint64_t m_nextSequence = 0;
};

template <typename Container, typename = void>
class TaskContainerAdapter;

template <>
class TaskContainerAdapter<std::deque<std::shared_ptr<ITask>>, void> final : public ITaskContainerAdapter {
public:
    void emplaceBack(std::shared_ptr<ITask>&& task) override { m_tasks.emplace_back(std::move(task)); }
    void emplaceFront(std::shared_ptr<ITask>&& task) override { m_tasks.emplace_front(std::move(task)); }
    bool empty() const override { return m_tasks.empty(); }
    std::shared_ptr<ITask>& top() override { return m_tasks.front(); }
    void pop() override { m_tasks.pop_front(); }

private:
    std::deque<std::shared_ptr<ITask>> m_tasks;
};

template <>
class TaskContainerAdapter<PriorityTaskQueue, void> final : public ITaskContainerAdapter {
public:
    void emplaceBack(std::shared_ptr<ITask>&& task) override { m_tasks.push(std::move(task)); }
    // A heap has no front to put a task at.
    void emplaceFront(std::shared_ptr<ITask>&& task) override;
    bool empty() const override { return m_tasks.empty(); }
    std::shared_ptr<ITask>& top() override { return m_tasks.top(); }
    void pop() override { m_tasks.pop(); }

private:
    PriorityTaskQueue m_tasks;
};

using DequeTaskContainer = TaskContainerAdapter<std::deque<std::shared_ptr<ITask>>>;
using PriorityTaskContainer = TaskContainerAdapter<PriorityTaskQueue>;

class IThreadPool {
public:
    virtual ~IThreadPool() = default;
    // Both return false, dropping the task, once the pool has been joined.
    virtual bool pushBack(std::shared_ptr<ITask> task) = 0;
    virtual bool pushFront(std::shared_ptr<ITask> task) = 0;
    virtual bool containsCurrentThread() const = 0;
    // Stops taking tasks, runs what is queued and waits for the workers. Never call it from a worker.
    virtual void join() = 0;
};

// A fixed set of workers sharing one container. Tasks run outside the pool's mutex.
class ThreadPool final : public IThreadPool {
public:
    explicit ThreadPool(std::shared_ptr<ITaskContainerAdapter> container);
    ~ThreadPool() override;

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Called once, by the factories.
    void start(std::size_t count);

    bool pushBack(std::shared_ptr<ITask> task) override;
    bool pushFront(std::shared_ptr<ITask> task) override;
    bool containsCurrentThread() const override;
    void join() override;

private:
    template <typename Emplace>
    bool push(Emplace&& emplace);
    // One step of a worker: false when the worker should end.
    bool runTask();

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::shared_ptr<ITaskContainerAdapter> m_container;
    bool m_stopped = false;
};

std::unique_ptr<IThreadPool> CreateDequeThreadPool(std::size_t count);
std::unique_ptr<IThreadPool> CreatePriorityThreadPool(std::size_t count);

} // namespace Utilities

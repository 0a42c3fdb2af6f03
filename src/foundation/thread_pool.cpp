#include "foundation/thread_pool.h"

#include "execution_log.h"

#include <algorithm>
#include <stdexcept>

namespace Utilities {

void PriorityTaskQueue::push(std::shared_ptr<ITask>&& task)
{
    const std::int32_t priority = task ? task->priority() : 0;
    m_heap.push_back(Entry{std::move(task), priority, m_nextSequence++});
    std::push_heap(m_heap.begin(), m_heap.end(), LeavesLater{});
}

void PriorityTaskQueue::pop()
{
    std::pop_heap(m_heap.begin(), m_heap.end(), LeavesLater{});
    m_heap.pop_back();
}

void TaskContainerAdapter<PriorityTaskQueue, void>::emplaceFront(std::shared_ptr<ITask>&&)
{
    throw std::runtime_error("not implemented");
}

ThreadPool::ThreadPool(std::shared_ptr<ITaskContainerAdapter> container)
    : m_container(std::move(container))
{
}

ThreadPool::~ThreadPool()
{
    try {
        join();
    } catch (...) {
        Detail::logCurrentException(Logger::Severity::Warning, "Utilities::ThreadPool",
                                    "orvane_components/utils/utilities/src/thread_pool", 28, "~ThreadPool");
    }
}

void ThreadPool::start(std::size_t count)
{
    if (count == 0) {
        throw std::invalid_argument("threads count are too small");
    }
    m_workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        m_workers.emplace_back([this] {
            while (runTask()) {}
        });
    }
}

template <typename Emplace>
bool ThreadPool::push(Emplace&& emplace)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) {
            return false;
        }
        emplace(*m_container);
    }
    m_wakeUp.notify_one();
    return true;
}

bool ThreadPool::pushBack(std::shared_ptr<ITask> task)
{
    return push([&](ITaskContainerAdapter& container) { container.emplaceBack(std::move(task)); });
}

bool ThreadPool::pushFront(std::shared_ptr<ITask> task)
{
    return push([&](ITaskContainerAdapter& container) { container.emplaceFront(std::move(task)); });
}

bool ThreadPool::containsCurrentThread() const
{
    const auto current = std::this_thread::get_id();
    return std::any_of(m_workers.begin(), m_workers.end(),
                       [current](const std::thread& worker) { return worker.get_id() == current; });
}

void ThreadPool::join()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) {
            return;
        }
        m_stopped = true;
    }
    m_wakeUp.notify_all();
    for (auto& worker : m_workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

bool ThreadPool::runTask()
{
    std::shared_ptr<ITask> task;
    {
        std::unique_lock lock(m_mutex);
        m_wakeUp.wait(lock, [this] { return m_stopped || !m_container->empty(); });
        if (m_container->empty()) {
            return false;
        }
        task = std::move(m_container->top());
        m_container->pop();
    }
    if (task) {
        task->execute();
    }
    return true;
}

std::unique_ptr<IThreadPool> CreateDequeThreadPool(std::size_t count)
{
    auto pool = std::make_unique<ThreadPool>(std::make_shared<DequeTaskContainer>());
    pool->start(count);
    return pool;
}

std::unique_ptr<IThreadPool> CreatePriorityThreadPool(std::size_t count)
{
    auto pool = std::make_unique<ThreadPool>(std::make_shared<PriorityTaskContainer>());
    pool->start(count);
    return pool;
}

} // namespace Utilities

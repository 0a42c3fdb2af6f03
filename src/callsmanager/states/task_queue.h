#pragma once

#include <functional>
#include <memory>

namespace TaskQueue {

// A serial queue: tasks run one at a time, in the order they were posted, on the queue's own
// thread. Tasks still queued when the queue is destroyed never run.
class ITaskQueue {
public:
    virtual ~ITaskQueue() = default;
    virtual void postTask(std::function<void()> task) = 0;
};

std::unique_ptr<ITaskQueue> createTaskQueue();

} // namespace TaskQueue

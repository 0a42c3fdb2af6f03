#include "core/exec/task_executor.h"

#include "foundation/assert.h"

namespace calls::common {

std::shared_ptr<TaskExecutor> TaskExecutor::theInstance;

std::string_view toString(TaskThread thread)
{
    switch (thread) {
    case TaskThread::immediate:
        return "immediate";
    case TaskThread::internal:
        return "internal";
    case TaskThread::external:
        return "external";
    }
    CALLS_ASSERT(false);
    return {};
}

TaskExecutor::TaskQueueBoostExecutor::TaskQueueBoostExecutor(webrtc::TaskQueueBase* queue)
    : m_queue(queue)
{
}

void TaskExecutor::TaskQueueBoostExecutor::close()
{
    {
        std::unique_lock lock(m_mutex);
        if (m_closed)
            return;
        m_closed = true;
    }
    // Outside the lock: the task that Delete waits for may itself be posting here.
    if (m_queue)
        m_queue->Delete();
}

bool TaskExecutor::TaskQueueBoostExecutor::closed()
{
    std::shared_lock lock(m_mutex);
    return m_closed;
}

void TaskExecutor::TaskQueueBoostExecutor::submit(work&& closure)
{
    post([closure = std::move(closure)]() mutable { closure(); });
}

void TaskExecutor::TaskQueueBoostExecutor::post(absl::AnyInvocable<void() &&> task)
{
    std::shared_lock lock(m_mutex);
    if (!m_closed && m_queue)
        m_queue->PostTask(std::move(task));
}

void TaskExecutor::TaskQueueBoostExecutor::postDelayed(absl::AnyInvocable<void() &&> task, webrtc::TimeDelta delay)
{
    std::shared_lock lock(m_mutex);
    if (!m_closed && m_queue)
        m_queue->PostDelayedTask(std::move(task), delay);
}

bool TaskExecutor::TaskQueueBoostExecutor::try_executing_one()
{
    CALLS_ASSERT_MSG(false, "webrtc::TaskQueueBase runs on its own");
    return false;
}

TaskExecutor::TaskExecutor(calls::tasks::TaskQueueFactorySPtr factory)
    : m_factory(std::move(factory))
    , m_internalQueue(m_factory->CreateTaskQueue("internalTaskExecutorQueue", webrtc::TaskQueueFactory::Priority::HIGH))
    , m_externalQueue(m_factory->CreateTaskQueue("externalTaskExecutorQueue", webrtc::TaskQueueFactory::Priority::HIGH))
    , m_internalExecutor(m_internalQueue.get())
    , m_externalExecutor(m_externalQueue.get())
{
}

TaskExecutor::~TaskExecutor()
{
    // A closed executor has already deleted (and freed) its queue.
    if (m_internalExecutor.closed())
        (void)m_internalQueue.release();
    m_internalQueue.reset();
    if (m_externalExecutor.closed())
        (void)m_externalQueue.release();
    m_externalQueue.reset();
    m_factory.reset();
}

void TaskExecutor::createInstance(calls::tasks::TaskQueueFactorySPtr factory)
{
    CALLS_ASSERT_MSG(theInstance == nullptr, "common task executor is already created");
    theInstance = std::make_shared<TaskExecutor>(std::move(factory));
}

TaskExecutor& TaskExecutor::getInstanceRef()
{
    CALLS_ASSERT_MSG(theInstance != nullptr, "common task executor is requested, but not yet created");
    return *theInstance;
}

void TaskExecutor::closeInstance()
{
    if (!theInstance)
        return;
    theInstance->m_externalExecutor.close();
    theInstance->m_internalExecutor.close();
}

void TaskExecutor::resetInstance() { theInstance.reset(); }

TaskExecutor::TaskQueueBoostExecutor* TaskExecutor::boostExecutor(TaskThread thread)
{
    switch (thread) {
    case TaskThread::internal:
        return m_internalQueue ? &m_internalExecutor : nullptr;
    case TaskThread::external:
        return m_externalQueue ? &m_externalExecutor : nullptr;
    default:
        return nullptr;
    }
}

void TaskExecutor::post(TaskThread thread, Task task)
{
    if (thread == TaskThread::immediate) {
        CALLS_ASSERT(false);
        return;
    }
    if (auto* executor = boostExecutor(thread))
        executor->post([task = std::move(task)]() mutable { task(); });
}

void TaskExecutor::post(TaskThread thread, Task task, boost::posix_time::seconds delay)
{
    if (thread == TaskThread::immediate) {
        CALLS_ASSERT(false);
        return;
    }
    if (auto* executor = boostExecutor(thread))
        executor->postDelayed([task = std::move(task)]() mutable { task(); },
                              webrtc::TimeDelta::Micros(delay.total_seconds() * 1'000'000));
}

void TaskExecutor::execute(TaskThread thread, Task task)
{
    if (thread == TaskThread::immediate) {
        task();
        return;
    }
    post(thread, std::move(task));
}

} // namespace calls::common

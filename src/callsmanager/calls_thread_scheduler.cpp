#include "calls_thread_scheduler.h"

#include "foundation/task.h"

namespace Calls::Native {

CallsThreadScheduler::CallsThreadScheduler()
    : m_pool(Utilities::CreateDequeThreadPool(1))
{
}

bool CallsThreadScheduler::isCallsThread() const { return m_pool->containsCurrentThread(); }

void CallsThreadScheduler::dispatchToCallsThread(std::function<void()> task)
{
    if (isCallsThread()) {
        task();
        return;
    }
    invokeInCallsThread(std::move(task));
}

void CallsThreadScheduler::invokeInCallsThread(std::function<void()> task)
{
    m_pool->pushBack(std::make_shared<Utilities::FunctionalTask>(std::move(task)));
}

void CallsThreadScheduler::stop() { m_pool->join(); }

} // namespace Calls::Native

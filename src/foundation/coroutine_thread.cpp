#include "execution_log.h"
#include "foundation/coroutine/thread.h"

namespace Coroutine {

thread_local bool Thread::m_isSelfDestroyed = false;

Thread::Thread()
{
    m_worker = std::thread([this] {
        // runTask() touches nothing of the object after it was destroyed from its own worker.
        while (runTask()) {}
    });
    m_workerId = m_worker.get_id();
}

Thread::~Thread()
{
    try {
        join();
    } catch (...) {
        Utilities::Detail::logCurrentException(Logger::Severity::Error, "Coroutine::Thread",
                                               "orvane_components/utils/coroutine/src/thread", __LINE__, "~Thread");
    }
}

bool Thread::isAwaitReady() const { return std::this_thread::get_id() == m_workerId; }

void Thread::onAwaitSuspend(std::coroutine_handle<> handle, Lifetime lifetime)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) {
            // Neither resumed nor destroyed: the thread takes no more work.
            return;
        }
        m_queue.push_back(QueuedResumption{handle, std::move(lifetime)});
    }
    m_wakeUp.notify_one();
}

void Thread::onAwaitResume() const {}

void Thread::join()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_wakeUp.notify_all();
    if (!m_worker.joinable()) {
        return;
    }
    if (std::this_thread::get_id() == m_worker.get_id()) {
        // Released from a coroutine on the worker: the worker cannot wait for itself. It ends as soon
        // as control is back in its loop.
        m_isSelfDestroyed = true;
        m_worker.detach();
        return;
    }
    m_worker.join();
}

bool Thread::runTask()
{
    QueuedResumption next;
    {
        std::unique_lock lock(m_mutex);
        m_wakeUp.wait(lock, [this] { return m_stopped || !m_queue.empty(); });
        if (m_queue.empty()) {
            return false;
        }
        next = std::move(m_queue.front());
        m_queue.pop_front();
    }
    if (next.handle) {
        try {
            if (next.lifetime) {
                // Held while the coroutine runs, so its owner lives until it suspends again or ends.
                if (const auto owner = next.lifetime->lock()) {
                    next.handle.resume();
                } else {
                    next.handle.destroy();
                }
            } else {
                next.handle.resume();
            }
        } catch (...) {
            // Only a coroutine type that lets exceptions out of resume() gets here.
            Utilities::Detail::logCurrentException(Logger::Severity::Error, "Coroutine::Thread",
                                                   "orvane_components/utils/coroutine/src/thread", __LINE__, "runTask");
        }
    }
    return !m_isSelfDestroyed;
}

std::shared_ptr<IThread> createThread() { return std::make_shared<Thread>(); }

std::shared_ptr<IThread> ThreadFactory::createThread() const { return Coroutine::createThread(); }

} // namespace Coroutine

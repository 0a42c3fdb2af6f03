#pragma once

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Coroutine {

// The base of objects whose lifetime bounds the coroutines they run; coroutines and threads hold
// only weak references to it. A standalone instance in a shared pointer serves as a lifetime token.
class ContextLifetimeBase {};

// An absent reference binds a coroutine to no lifetime; a present one that cannot be locked
// (expired or empty) means the lifetime has ended.
using Lifetime = std::optional<std::weak_ptr<const ContextLifetimeBase>>;

// A thread that coroutines move onto by awaiting it.
class IThread {
public:
    virtual ~IThread() = default;
    // True when the caller already runs on this thread: the awaiting coroutine does not suspend.
    virtual bool isAwaitReady() const = 0;
    // Queues a suspended coroutine; it is resumed on the thread, or destroyed there if its lifetime
    // has ended by then.
    virtual void onAwaitSuspend(std::coroutine_handle<> handle, Lifetime lifetime) = 0;
    virtual void onAwaitResume() const = 0;
    virtual void join() = 0;
};

// One worker resumes the queued coroutines one at a time, in arrival order. The last reference may
// be released from a coroutine running on the worker itself: the worker is then detached and ends
// when that coroutine suspends or finishes.
class Thread final : public IThread {
public:
    Thread();
    ~Thread() override;

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool isAwaitReady() const override;
    void onAwaitSuspend(std::coroutine_handle<> handle, Lifetime lifetime) override;
    void onAwaitResume() const override;
    // Takes no more work, lets the worker run what is queued and waits for it.
    void join() override;

private:
    struct QueuedResumption {
        std::coroutine_handle<> handle;
        Lifetime lifetime;
    };

    // One step of the worker: false when the worker should end.
    bool runTask();

    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::deque<QueuedResumption> m_queue;
    bool m_stopped = false;
    std::thread m_worker;
    std::thread::id m_workerId;

    static thread_local bool m_isSelfDestroyed;
};

// A new thread with its own worker on every call.
std::shared_ptr<IThread> createThread();

class ThreadFactory {
public:
    std::shared_ptr<IThread> createThread() const;
};

// The thread that runs a context's coroutines together with the context's lifetime.
struct ContextThread {
    std::shared_ptr<IThread> thread;
    Lifetime lifetime;
};

} // namespace Coroutine

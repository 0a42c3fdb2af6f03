#pragma once

// Places where the calls core runs its work: a pool of threads or one thread running an io_context,
// both owned by one ExecutionContextManager. Work reaches a context through its backend or through
// a strand made on it.

#include "foundation/assert.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>

namespace foundation::execution {

template <class Derived>
class ExecutionBackendBase {
public:
    virtual ~ExecutionBackendBase() = default;
};

namespace boost_impl {

// Holds one asio executor and hands handlers to it.
template <class Executor>
class BoostExecutionBackend final : public ExecutionBackendBase<BoostExecutionBackend<Executor>> {
public:
    using ExecutorType = Executor;

    explicit BoostExecutionBackend(Executor executor)
        : m_executor(std::move(executor))
    {
    }

    // Always queues, never runs inside the call.
    template <class Handler>
    void postImpl(Handler&& handler)
    {
        boost::asio::post(m_executor, std::forward<Handler>(handler));
    }

    // Runs inside the call when the caller already runs on this executor.
    template <class Handler>
    void dispatchImpl(Handler&& handler)
    {
        boost::asio::dispatch(m_executor, std::forward<Handler>(handler));
    }

    const Executor& executor() const { return m_executor; }

private:
    Executor m_executor;
};

using ThreadPoolExecutor = boost::asio::thread_pool::executor_type;
using IoContextExecutor = boost::asio::io_context::executor_type;
using ThreadPoolBackend = BoostExecutionBackend<ThreadPoolExecutor>;
using IoContextBackend = BoostExecutionBackend<IoContextExecutor>;
using ThreadPoolStrandBackend = BoostExecutionBackend<boost::asio::strand<ThreadPoolExecutor>>;
using IoContextStrandBackend = BoostExecutionBackend<boost::asio::strand<IoContextExecutor>>;

} // namespace boost_impl

// A strand of a context; its backend carries the strand's implementation, so the strand lives as
// long as the backend.
template <class Backend>
class Strand {
public:
    explicit Strand(std::shared_ptr<Backend> backend)
        : m_backend(std::move(backend))
    {
    }

    const std::shared_ptr<Backend>& backend() const { return m_backend; }
    bool runningInThisThread() const { return m_backend->executor().running_in_this_thread(); }

private:
    std::shared_ptr<Backend> m_backend;
};

namespace boost_impl {

template <class Backend>
class ExecutionContext;

// A pool of threads, started explicitly; every start makes a new pool and a new backend.
template <>
class ExecutionContext<ThreadPoolBackend> {
public:
    using Backend = ThreadPoolBackend;
    using StrandBackend = ThreadPoolStrandBackend;

    explicit ExecutionContext(std::uint64_t threadCount);
    ~ExecutionContext();
    ExecutionContext(const ExecutionContext&) = delete;
    ExecutionContext& operator=(const ExecutionContext&) = delete;

    bool isStarted() const { return m_threadPool.has_value(); }
    void startImpl();
    void stopImpl();
    // Null when the context is not started (reported).
    std::shared_ptr<Strand<StrandBackend>> createStrandImpl();
    const std::shared_ptr<Backend>& backend() const { return m_backend; }
    std::uint64_t threadCount() const { return m_threadCount; }
    // Whether the caller is one of the pool's threads.
    bool runningInThisThread() const { return m_backend && m_backend->executor().running_in_this_thread(); }

private:
    std::uint64_t m_threadCount;
    std::optional<boost::asio::thread_pool> m_threadPool;
    std::shared_ptr<Backend> m_backend;
};

// One thread running an io_context; the work guard keeps the loop alive while it is idle.
template <>
class ExecutionContext<IoContextBackend> {
public:
    using Backend = IoContextBackend;
    using StrandBackend = IoContextStrandBackend;

    ExecutionContext();
    ~ExecutionContext();
    ExecutionContext(const ExecutionContext&) = delete;
    ExecutionContext& operator=(const ExecutionContext&) = delete;

    bool isStarted() const { return m_thread.has_value(); }
    void startImpl();
    void stopImpl();
    std::shared_ptr<Strand<StrandBackend>> createStrandImpl();
    const std::shared_ptr<Backend>& backend() const { return m_backend; }
    bool runningInThisThread() const { return m_ioContext.get_executor().running_in_this_thread(); }

private:
    mutable boost::asio::io_context m_ioContext;
    std::shared_ptr<Backend> m_backend;
    std::optional<boost::asio::executor_work_guard<IoContextExecutor>> m_workGuard;
    std::optional<std::thread> m_thread;
};

using ThreadPoolExecutionContext = ExecutionContext<ThreadPoolBackend>;
using SingleThreadExecutionContext = ExecutionContext<IoContextBackend>;

} // namespace boost_impl

struct DefaultExecutionContextFactory {
    std::shared_ptr<boost_impl::ThreadPoolExecutionContext> createThreadPool(std::uint64_t threadCount) const
    {
        return std::make_shared<boost_impl::ThreadPoolExecutionContext>(threadCount);
    }
    std::shared_ptr<boost_impl::SingleThreadExecutionContext> createSingleThread() const
    {
        return std::make_shared<boost_impl::SingleThreadExecutionContext>();
    }
};

// Owns every context of the calls core and stops them all when it goes. It has no lock: creations
// and destruction must not overlap.
template <class ExecutionContextFactory = DefaultExecutionContextFactory>
class ExecutionContextManager {
public:
    using ThreadPoolContextSPtr = std::shared_ptr<boost_impl::ThreadPoolExecutionContext>;
    using SingleThreadContextSPtr = std::shared_ptr<boost_impl::SingleThreadExecutionContext>;

    // The shared pool is started here: its threads exist from now on.
    explicit ExecutionContextManager(std::uint64_t sharedPoolThreadCount)
        : m_threadCount(sharedPoolThreadCount)
    {
        m_sharedThreadPool = createThreadPoolExecutionContext(m_threadCount);
        m_sharedThreadPool->startImpl();
    }

    ~ExecutionContextManager()
    {
        for (const auto& context : m_singleThreadContexts) {
            if (context->isStarted())
                context->stopImpl();
        }
        for (const auto& context : m_threadPoolContexts) {
            if (context->isStarted())
                context->stopImpl();
        }
        m_sharedThreadPool.reset();
        m_threadPoolContexts.clear();
        m_singleThreadContexts.clear();
    }

    ExecutionContextManager(const ExecutionContextManager&) = delete;
    ExecutionContextManager& operator=(const ExecutionContextManager&) = delete;

    // Not started: the caller starts it.
    ThreadPoolContextSPtr createThreadPoolExecutionContext(std::uint64_t threadCount)
    {
        auto context = m_factory.createThreadPool(threadCount);
        const auto insertion = m_threadPoolContexts.insert(context);
        CALLS_ASSERT(insertion.second);
        return context;
    }

    SingleThreadContextSPtr createSingleThreadExecutionContext()
    {
        auto context = m_factory.createSingleThread();
        const auto insertion = m_singleThreadContexts.insert(context);
        CALLS_ASSERT(insertion.second);
        return context;
    }

    const ThreadPoolContextSPtr& sharedThreadPool() const { return m_sharedThreadPool; }
    std::uint64_t sharedThreadPoolSize() const { return m_threadCount; }

private:
    std::uint64_t m_threadCount;
    ExecutionContextFactory m_factory;
    std::unordered_set<SingleThreadContextSPtr> m_singleThreadContexts;
    std::unordered_set<ThreadPoolContextSPtr> m_threadPoolContexts;
    ThreadPoolContextSPtr m_sharedThreadPool;
};

using ExecutionContextManagerSPtr = std::shared_ptr<ExecutionContextManager<>>;

// The shared pool leaves one hardware thread free and never has fewer than two threads; an
// unknown count (0) counts as 3.
constexpr std::uint64_t sharedThreadPoolSize(std::uint64_t hardwareThreads)
{
    return (hardwareThreads < 3 ? 3 : hardwareThreads) - 1;
}

} // namespace foundation::execution

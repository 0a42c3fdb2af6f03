#include "core/exec/execution_context.h"

namespace foundation::execution::boost_impl {

ExecutionContext<ThreadPoolBackend>::ExecutionContext(std::uint64_t threadCount)
    : m_threadCount(threadCount)
{
}

ExecutionContext<ThreadPoolBackend>::~ExecutionContext()
{
    m_backend.reset();
    if (m_threadPool)
        stopImpl();
}

void ExecutionContext<ThreadPoolBackend>::startImpl()
{
    if (m_threadPool.has_value()) {
        CALLS_ASSERT(!m_threadPool.has_value());
        stopImpl();
    }
    m_threadPool.emplace(static_cast<std::size_t>(m_threadCount));
    m_backend = std::make_shared<Backend>(m_threadPool->get_executor());
}

void ExecutionContext<ThreadPoolBackend>::stopImpl()
{
    if (!m_threadPool)
        return;
    m_threadPool->stop();
    m_threadPool->join();
    m_threadPool.reset();
}

std::shared_ptr<Strand<ThreadPoolStrandBackend>> ExecutionContext<ThreadPoolBackend>::createStrandImpl()
{
    CALLS_ASSERT(m_threadPool.has_value());
    if (!m_threadPool || !m_backend)
        return nullptr;
    auto backend = std::make_shared<StrandBackend>(boost::asio::make_strand(m_backend->executor()));
    return std::make_shared<Strand<StrandBackend>>(std::move(backend));
}

ExecutionContext<IoContextBackend>::ExecutionContext()
    : m_workGuard(std::in_place, m_ioContext.get_executor())
{
}

ExecutionContext<IoContextBackend>::~ExecutionContext()
{
    // The manager stops its contexts first; a context released while running is stopped here so
    // that its thread never outlives the io_context.
    if (m_thread && m_thread->joinable())
        stopImpl();
}

void ExecutionContext<IoContextBackend>::startImpl()
{
    if (m_thread.has_value()) {
        CALLS_ASSERT(!m_thread.has_value());
        return;
    }
    m_thread.emplace([this] { m_ioContext.run(); });
    m_backend = std::make_shared<Backend>(m_ioContext.get_executor());
}

void ExecutionContext<IoContextBackend>::stopImpl()
{
    CALLS_ASSERT(m_thread.has_value() && m_thread->joinable());
    m_workGuard.reset();
    m_ioContext.stop();
    if (m_thread && m_thread->joinable())
        m_thread->join();
    m_thread.reset();
}

std::shared_ptr<Strand<IoContextStrandBackend>> ExecutionContext<IoContextBackend>::createStrandImpl()
{
    CALLS_ASSERT(m_thread.has_value() && m_thread->joinable());
    auto backend = std::make_shared<StrandBackend>(boost::asio::make_strand(m_ioContext.get_executor()));
    return std::make_shared<Strand<StrandBackend>>(std::move(backend));
}

} // namespace foundation::execution::boost_impl

#include "operations.h"

#include "log.h"

#include <chrono>
#include <vector>

namespace calls::sdk::detail {
namespace {

// gRPC hands cancelled operations back at once; the bound only keeps a stuck peer from hanging
// the caller forever.
constexpr auto kStopWait = std::chrono::seconds(30);

} // namespace

void OperationBook::start()
{
    const std::lock_guard lock(m_mutex);
    m_running = true;
}

bool OperationBook::track(const std::shared_ptr<Operation>& operation, const char* name)
{
    const std::lock_guard lock(m_mutex);
    if (!m_running) {
        log(LogLevel::Debug, "Client::{}(): the client is not started; nothing sent", name);
        return false;
    }
    operation->id = ++m_lastId;
    m_operations.emplace(operation->id, operation);
    return true;
}

void OperationBook::release(std::uint64_t id)
{
    const std::lock_guard lock(m_mutex);
    m_operations.erase(id);
    if (m_operations.empty())
        m_idle.notify_all();
}

void OperationBook::cancel(std::uint64_t id)
{
    std::shared_ptr<Operation> operation;
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_operations.find(id);
        if (found == m_operations.end())
            return;
        operation = found->second;
    }
    log(LogLevel::Debug, "Client::cancelOperation(): cancelling operation {}", id);
    operation->cancel();
}

void OperationBook::stop(const SerialExecutor& executor)
{
    std::vector<std::shared_ptr<Operation>> operations;
    {
        const std::lock_guard lock(m_mutex);
        m_running = false;
        for (const auto& [id, operation] : m_operations)
            operations.push_back(operation);
    }
    for (const auto& operation : operations)
        operation->cancel();
    if (executor.isCurrentThread())
        return; // The releases queue behind the running callback.
    std::unique_lock lock(m_mutex);
    if (!m_idle.wait_for(lock, kStopWait, [&] { return m_operations.empty(); }))
        log(LogLevel::Warning, "Client::stop(): {} operations did not end in time", m_operations.size());
}

} // namespace calls::sdk::detail

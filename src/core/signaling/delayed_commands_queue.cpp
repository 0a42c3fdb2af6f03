#include "core/signaling/delayed_commands_queue.h"

#include "foundation/assert.h"

#include <algorithm>
#include <cstring>

namespace calls::signaling {

const char* DelayedCommandsQueue::nameOf(const DelayedCommandVar& command)
{
    return std::visit([](const auto& delayed) { return std::decay_t<decltype(delayed.command)>::kWireName.data(); }, command);
}

void DelayedCommandsQueue::push(DelayedCommandVar command, bool unique)
{
    std::lock_guard lock(m_mutex);
    if (unique && std::any_of(m_commands.begin(), m_commands.end(), [&](const DelayedCommandVar& queued) {
            return queued.index() == command.index();
        }))
        return;
    if (m_commands.size() >= MAX_QUEUE_SIZE) {
        CALLS_ASSERT_MSG(m_commands.size() < MAX_QUEUE_SIZE, "Delayed queue size exceeded, can't add new command");
        return;
    }
    m_commands.push_back(std::move(command));
}

std::optional<DelayedCommandVar> DelayedCommandsQueue::takeFront()
{
    std::lock_guard lock(m_mutex);
    if (m_commands.empty())
        return std::nullopt;
    std::optional<DelayedCommandVar> front(std::move(m_commands.front()));
    m_commands.pop_front();
    return front;
}

void DelayedCommandsQueue::remove(const char* name)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_commands, [name](const DelayedCommandVar& queued) { return std::strcmp(nameOf(queued), name) == 0; });
}

void DelayedCommandsQueue::clear()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
}

std::size_t DelayedCommandsQueue::size() const
{
    std::lock_guard lock(m_mutex);
    return m_commands.size();
}

} // namespace calls::signaling

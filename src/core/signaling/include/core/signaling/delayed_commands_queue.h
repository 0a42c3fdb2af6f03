#pragma once

// Commands the session engine sends later instead of now (hold, while the user waits in the waiting
// hall), oldest first. The queue never sends anything and never calls a callback; a command it
// refuses, drops or removes goes with its callbacks uncalled.

#include "core/signaling/command_types.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

namespace calls::signaling {

using DelayedCommandVar = std::variant<DelayedCommand<HoldCommand>>;

class DelayedCommandsQueue {
public:
    static constexpr std::size_t MAX_QUEUE_SIZE = 10;

    // Refused, with an assertion report, when the queue is full; dropped silently when `unique` and
    // a command of the same kind waits already.
    void push(DelayedCommandVar command, bool unique);
    std::optional<DelayedCommandVar> takeFront();
    // Every queued command of that wire name.
    void remove(const char* name);
    void clear();
    std::size_t size() const;

    static const char* nameOf(const DelayedCommandVar& command);

private:
    mutable std::mutex m_mutex;
    std::deque<DelayedCommandVar> m_commands;
};

} // namespace calls::signaling

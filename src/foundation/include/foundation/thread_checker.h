#pragma once

#include "foundation/assert.h"

#include <thread>

namespace std_utils {

// Remembers the thread that created it; a call from another thread is reported, not stopped.
class ThreadCheckerSimple {
public:
    ThreadCheckerSimple() noexcept
        : m_threadId(std::this_thread::get_id())
    {
    }

    bool isSameThread() const noexcept { return std::this_thread::get_id() == m_threadId; }

    void assertIsSameThread() const { CALLS_ASSERT(isSameThread()); }

private:
    std::thread::id m_threadId;
};

} // namespace std_utils

#include "foundation/event.h"

#include "foundation/check_exception.h"
#include "platform/logger.h"

namespace Utilities {

Event::~Event()
{
    try {
        set();
    } catch (...) {
        if (Logger::needWriteSeverity(Logger::Severity::Error)) {
            Logger::writeMessage(Logger::Severity::Error, "Event: ", GetCurrentExceptionInfo(),
                                 "orvane_components/utils/utilities/src/event", __LINE__, "~Event");
        }
    }
}

void Event::set()
{
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_condition.notify_one();
}

void Event::wait()
{
    std::unique_lock lock(m_mutex);
    m_condition.wait(lock, [this] { return m_signalled; });
    m_signalled = false;
}

bool Event::wait_for(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const bool signalled = m_condition.wait_for(lock, timeout, [this] { return m_signalled; });
    m_signalled = false;
    return signalled;
}

std::unique_ptr<IEvent> CreateEvent() { return std::make_unique<Event>(); }

} // namespace Utilities

#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Utilities {

// An auto-reset event: set() wakes one waiter, and a wait consumes the signal. Signals do not
// count: two set() before a wait release that one wait only.
class IEvent {
public:
    virtual ~IEvent() = default;
    virtual void set() = 0;
    virtual void wait() = 0;
    // True when the event was set before the time-out; the event is unsignalled afterwards.
    virtual bool wait_for(std::chrono::milliseconds timeout) = 0;
};

class Event final : public IEvent {
public:
    ~Event() override;

    void set() override;
    void wait() override;
    bool wait_for(std::chrono::milliseconds timeout) override;

private:
    std::mutex m_mutex;
    bool m_signalled = false;
    std::condition_variable m_condition;
};

std::unique_ptr<IEvent> CreateEvent();

} // namespace Utilities

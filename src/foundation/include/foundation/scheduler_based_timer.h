#pragma once

#include "foundation/scheduler.h"
#include "foundation/timers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace Utilities::Timers {

// A timer without a thread of its own: it keeps at most one action on a shared scheduler, and its
// callback runs on that scheduler's pool. A run the scheduler has already handed to its pool still
// happens after stop().
class SchedulerBasedTimer final : public ITimer {
public:
    SchedulerBasedTimer(std::shared_ptr<IScheduler> scheduler, std::chrono::milliseconds interval, WorkMode mode);
    ~SchedulerBasedTimer() override;

    SchedulerBasedTimer(const SchedulerBasedTimer&) = delete;
    SchedulerBasedTimer& operator=(const SchedulerBasedTimer&) = delete;

    void start(std::function<void()> callback) override;
    void stop() override;
    bool restart() override;
    // A single-shot timer stays active after its run until stop(), restart() or start().
    bool isActive() const override;

private:
    // Both are called with the mutex held; the lock order is this mutex before the scheduler's.
    void cancelAction();
    void scheduleAction();

    std::shared_ptr<IScheduler> m_scheduler;
    std::chrono::milliseconds m_interval;
    WorkMode m_mode;
    std::function<void()> m_callback;
    ActionId m_actionId = 0;
    mutable std::mutex m_mutex;
};

class SchedulerBasedTimerFactory final : public ITimerFactory {
public:
    // Uses the process-wide scheduler, made on first use.
    SchedulerBasedTimerFactory();
    explicit SchedulerBasedTimerFactory(std::shared_ptr<IScheduler> scheduler);

    // The interval must be at least the scheduler's tick interval.
    std::shared_ptr<ITimer> createTimer(std::chrono::milliseconds interval, ITimer::WorkMode mode) override;

private:
    std::shared_ptr<IScheduler> m_scheduler;
};

} // namespace Utilities::Timers

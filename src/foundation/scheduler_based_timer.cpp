#include "foundation/scheduler_based_timer.h"

#include "execution_log.h"
#include "foundation/check_exception.h"

#include <utility>

namespace Utilities::Timers {

SchedulerBasedTimer::SchedulerBasedTimer(std::shared_ptr<IScheduler> scheduler, std::chrono::milliseconds interval, WorkMode mode)
    : m_scheduler(std::move(scheduler))
    , m_interval(interval)
    , m_mode(mode)
{
    if (!m_scheduler) {
        throw CheckException("scheduller is null!");
    }
}

SchedulerBasedTimer::~SchedulerBasedTimer()
{
    try {
        stop();
    } catch (...) {
        Detail::logCurrentException(Logger::Severity::Error, "SchedulerBasedTimer",
                                    "orvane_components/utils/utilities/src/timers/scheduler_based_timer", 39,
                                    "~SchedulerBasedTimer");
    }
}

void SchedulerBasedTimer::start(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    std::swap(m_callback, callback);
    if (!m_callback) {
        throw CheckException("callback is not set!");
    }
    cancelAction();
    scheduleAction();
}

void SchedulerBasedTimer::stop()
{
    std::function<void()> removed;
    std::lock_guard lock(m_mutex);
    cancelAction();
    std::swap(m_callback, removed);
}

bool SchedulerBasedTimer::restart()
{
    std::lock_guard lock(m_mutex);
    cancelAction();
    if (!m_callback) {
        return false;
    }
    scheduleAction();
    return true;
}

bool SchedulerBasedTimer::isActive() const
{
    std::lock_guard lock(m_mutex);
    return m_actionId != 0;
}

void SchedulerBasedTimer::cancelAction()
{
    if (m_actionId != 0) {
        m_scheduler->cancelAction(std::exchange(m_actionId, 0));
    }
}

void SchedulerBasedTimer::scheduleAction()
{
    const auto type = m_mode == WorkMode::Periodic ? ActionType::Periodic : ActionType::Single;
    m_actionId = m_scheduler->schedule(m_interval, m_callback, type);
    if (m_actionId == 0) {
        throw CheckException("failed to schedule action!");
    }
}

namespace {

std::shared_ptr<IScheduler> processScheduler()
{
    // Made once, even when several threads ask at the same moment; lives until the process exits.
    static const std::shared_ptr<Scheduler> scheduler = std::make_shared<Scheduler>();
    return scheduler;
}

} // namespace

SchedulerBasedTimerFactory::SchedulerBasedTimerFactory()
    : m_scheduler(processScheduler())
{
}

SchedulerBasedTimerFactory::SchedulerBasedTimerFactory(std::shared_ptr<IScheduler> scheduler)
    : m_scheduler(std::move(scheduler))
{
    if (!m_scheduler) {
        throw CheckException("Scheduler is empty!");
    }
}

std::shared_ptr<ITimer> SchedulerBasedTimerFactory::createTimer(std::chrono::milliseconds interval, ITimer::WorkMode mode)
{
    if (interval < m_scheduler->tickInterval()) {
        throw CheckException("Timer timeout is less than sheduler tick period");
    }
    return std::make_shared<SchedulerBasedTimer>(m_scheduler, interval, mode);
}

} // namespace Utilities::Timers

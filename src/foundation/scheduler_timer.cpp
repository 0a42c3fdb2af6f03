#include "foundation/scheduler.h"

namespace Utilities::Timers {

SchedulerTimer::SchedulerTimer(std::shared_ptr<ITimer> timer)
    : m_timer(std::move(timer))
{
}

SchedulerTimer::SchedulerTimer(std::chrono::milliseconds interval)
    : SchedulerTimer(CreateTimer(interval, ITimer::WorkMode::Periodic))
{
}

void SchedulerTimer::start(std::function<void(std::chrono::steady_clock::time_point)> onTick)
{
    m_timer->start([onTick = std::move(onTick)] { onTick(std::chrono::steady_clock::now()); });
}

void SchedulerTimer::stop() { m_timer->stop(); }

} // namespace Utilities::Timers

#include "foundation/timers.h"

#include <exception>
#include <iostream>

namespace Utilities::Timers {

namespace {
// The longest the worker of an active timer sleeps before it looks at the clock again.
constexpr std::chrono::milliseconds kPollInterval{50};
} // namespace

std::chrono::system_clock::time_point CurrentTime::get() const { return std::chrono::system_clock::now(); }

Timer::Timer(std::chrono::milliseconds interval, WorkMode mode)
    : m_singleShot(mode == WorkMode::SingleShot)
    , m_worker([this, interval] { run(interval); })
{
}

Timer::~Timer()
{
    try {
        {
            std::lock_guard lock(m_mutex);
            m_active = false;
            m_terminate = true;
        }
        m_wakeUp.notify_all();
        if (m_worker.joinable()) {
            m_worker.join();
        }
    } catch (const std::exception& error) {
        std::cerr << "Timer error: " << error.what() << "\n";
    }
}

void Timer::start(std::function<void()> callback)
{
    {
        std::lock_guard lock(m_mutex);
        std::swap(m_callback, callback);
        ++m_starts;
        m_active = true;
    }
    m_wakeUp.notify_all();
}

void Timer::stop()
{
    std::function<void()> removed;
    {
        std::lock_guard lock(m_mutex);
        m_active = false;
        ++m_stops;
        std::swap(m_callback, removed);
    }
    m_wakeUp.notify_all();
}

bool Timer::restart()
{
    {
        std::lock_guard lock(m_mutex);
        m_restartRequested = true;
    }
    m_wakeUp.notify_all();
    return true;
}

bool Timer::isActive() const { return m_active; }

void Timer::run(std::chrono::milliseconds interval)
{
    for (;;) {
        std::function<void()> callback;
        std::uint64_t starts = 0;
        std::uint64_t stops = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wakeUp.wait(lock, [this] { return m_terminate || m_active; });
            if (m_terminate) {
                return;
            }
            callback = m_callback;
            starts = m_starts;
            stops = m_stops;
            // Cleared under the lock so that a restart() asked for from here on begins a new period.
            m_restartRequested = false;
        }
        const auto periodStart = std::chrono::steady_clock::now();
        bool abandoned = false;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wakeUp.wait_for(lock, kPollInterval, [&] { return m_stops != stops || m_restartRequested || m_terminate; });
                if (m_terminate) {
                    return;
                }
                // Stopped or restarted: the period ends without a call.
                if (m_stops != stops || m_restartRequested) {
                    abandoned = true;
                    break;
                }
            }
            if (std::chrono::steady_clock::now() - periodStart > interval) {
                break;
            }
        }
        if (abandoned) {
            continue;
        }
        bool call = false;
        {
            std::lock_guard lock(m_mutex);
            call = m_active && m_stops == stops;
        }
        if (call && callback) {
            callback();
        }
        callback = nullptr;
        if (m_singleShot) {
            std::lock_guard lock(m_mutex);
            if (m_starts == starts) {
                m_active = false;
            }
        }
    }
}

std::shared_ptr<ITimer> CreateTimer(std::chrono::milliseconds interval, ITimer::WorkMode mode)
{
    return std::make_shared<Timer>(interval, mode);
}

} // namespace Utilities::Timers

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Utilities::Timers {

class ITimer {
public:
    enum class WorkMode : std::int32_t {
        SingleShot = 0,
        Periodic = 1,
    };

    virtual ~ITimer() = default;
    virtual void start(std::function<void()> callback) = 0;
    virtual void stop() = 0;
    virtual bool restart() = 0;
    virtual bool isActive() const = 0;
};

class ITimerFactory {
public:
    virtual ~ITimerFactory() = default;
    virtual std::shared_ptr<ITimer> createTimer(std::chrono::milliseconds interval, ITimer::WorkMode mode) = 0;
};

class ICurrentTime {
public:
    virtual ~ICurrentTime() = default;
    virtual std::chrono::system_clock::time_point get() const = 0;
};

class CurrentTime final : public ICurrentTime {
public:
    std::chrono::system_clock::time_point get() const override;
};

// A timer with a worker thread of its own. The worker looks at the clock every 50 ms at most, so
// the callback comes at the end of the first 50 ms wait after which the interval has passed.
// Callbacks must not throw, and the timer must not be destroyed from its own callback.
class Timer final : public ITimer {
public:
    Timer(std::chrono::milliseconds interval, WorkMode mode);
    ~Timer() override;

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(std::function<void()> callback) override;
    void stop() override;
    bool restart() override;
    bool isActive() const override;

private:
    void run(std::chrono::milliseconds interval);

    std::function<void()> m_callback;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::atomic<bool> m_terminate{false};
    bool m_singleShot;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_restartRequested{false};
    // Counted so that the worker sees a stop() even when a start() followed before it woke, and
    // a single-shot timer started again from its own callback stays active.
    std::uint64_t m_starts = 0;
    std::uint64_t m_stops = 0;
    std::thread m_worker;
};

std::shared_ptr<ITimer> CreateTimer(std::chrono::milliseconds interval, ITimer::WorkMode mode);

} // namespace Utilities::Timers

#pragma once

#include "foundation/thread_pool.h"
#include "foundation/timers.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Utilities {

// 0 is never issued and means "no action".
using ActionId = std::uint64_t;

enum class ActionType : std::int32_t {
    Single = 0,
    Periodic = 1,
};

// The tick source of a scheduler: calls onTick at its own rate until stopped.
class ISchedulerTimer {
public:
    virtual ~ISchedulerTimer() = default;
    virtual void start(std::function<void(std::chrono::steady_clock::time_point)> onTick) = 0;
    virtual void stop() = 0;
};

class IScheduler {
public:
    virtual ~IScheduler() = default;
    // Returns the id of the new action, or 0 when the action is empty.
    virtual ActionId schedule(std::chrono::milliseconds delay, std::function<void()> action, ActionType type) = 0;
    virtual void cancelAction(ActionId id) = 0;
    virtual std::chrono::milliseconds tickInterval() const = 0;
};

// Hands every action that has come due at a tick to its pool. The mutex is held only for the
// bookkeeping, never while the pool is called or an action runs, so actions may schedule and
// cancel actions, their own included.
class Scheduler final : public IScheduler {
public:
    // A periodic 25 ms thread timer as tick source and one FIFO worker for the actions.
    Scheduler();
    Scheduler(std::unique_ptr<ISchedulerTimer> timer, std::unique_ptr<IThreadPool> pool);
    ~Scheduler() override;

    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    ActionId schedule(std::chrono::milliseconds delay, std::function<void()> action, ActionType type) override;
    void cancelAction(ActionId id) override;
    std::chrono::milliseconds tickInterval() const override;

    struct StoredAction {
        ActionId id = 0;
        std::chrono::steady_clock::time_point dueTime;
        std::function<void()> action;
        ActionType type = ActionType::Single;
        std::chrono::milliseconds interval{0};
    };

private:
    // Pending actions in order of due time; among equal due times the one inserted last is first.
    using Timeline = std::multimap<std::chrono::steady_clock::time_point, StoredAction>;

    void onTick(std::chrono::steady_clock::time_point now);
    std::vector<StoredAction> getExpiredActions(std::chrono::steady_clock::time_point now);
    void insertStoredAction(StoredAction action);

    std::unique_ptr<ISchedulerTimer> m_timer;
    std::unique_ptr<IThreadPool> m_pool;
    Timeline m_actions;
    std::unordered_map<ActionId, Timeline::iterator> m_byId;
    // Periodic actions taken out by a running tick, to be put back unless cancelled meanwhile.
    std::unordered_set<ActionId> m_rearming;
    ActionId m_lastId = 0;
    std::mutex m_mutex;
};

namespace Timers {

// Tick source over a timer: each time the timer fires, onTick gets the steady clock's time.
class SchedulerTimer final : public ISchedulerTimer {
public:
    explicit SchedulerTimer(std::shared_ptr<ITimer> timer);
    explicit SchedulerTimer(std::chrono::milliseconds interval);

    void start(std::function<void(std::chrono::steady_clock::time_point)> onTick) override;
    void stop() override;

private:
    std::shared_ptr<ITimer> m_timer;
};

} // namespace Timers

} // namespace Utilities

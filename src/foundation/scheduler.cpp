#include "foundation/scheduler.h"

#include "execution_log.h"
#include "foundation/check_exception.h"

namespace Utilities {

namespace {
constexpr std::chrono::milliseconds kTickInterval{25};
} // namespace

Scheduler::Scheduler()
    : Scheduler(std::make_unique<Timers::SchedulerTimer>(kTickInterval), CreateDequeThreadPool(1))
{
}

Scheduler::Scheduler(std::unique_ptr<ISchedulerTimer> timer, std::unique_ptr<IThreadPool> pool)
    : m_timer(std::move(timer))
    , m_pool(std::move(pool))
{
    if (!m_timer) {
        throw CheckException("SchedulerTimer is null");
    }
    if (!m_pool) {
        throw CheckException("ThreadPool is null");
    }
    m_timer->start([this](std::chrono::steady_clock::time_point now) { onTick(now); });
}

Scheduler::~Scheduler()
{
    // A tick that is still running ends before the tick source is gone.
    m_timer->stop();
    m_timer.reset();
    {
        std::lock_guard lock(m_mutex);
        m_byId.clear();
        m_rearming.clear();
        m_actions.clear();
    }
    // Joining the pool runs what was already handed to it.
    m_pool.reset();
}

ActionId Scheduler::schedule(std::chrono::milliseconds delay, std::function<void()> action, ActionType type)
{
    if (!action) {
        if (Logger::needWriteSeverity(Logger::Severity::Error)) {
            Logger::writeMessage(Logger::Severity::Error, "Scheduler", "action is empty",
                                 "orvane_components/utils/utilities/src/scheduler/scheduler", 45, "schedule");
        }
        return 0;
    }
    std::lock_guard lock(m_mutex);
    const ActionId id = ++m_lastId;
    insertStoredAction(StoredAction{id, std::chrono::steady_clock::now() + delay, std::move(action), type, delay});
    return id;
}

void Scheduler::cancelAction(ActionId id)
{
    // Destroyed after the mutex is left: the action's captures may do anything when released.
    StoredAction removed;
    std::lock_guard lock(m_mutex);
    if (const auto found = m_byId.find(id); found != m_byId.end()) {
        removed = std::move(found->second->second);
        m_actions.erase(found->second);
        m_byId.erase(found);
    } else {
        m_rearming.erase(id);
    }
}

std::chrono::milliseconds Scheduler::tickInterval() const { return kTickInterval; }

void Scheduler::insertStoredAction(StoredAction action)
{
    const auto dueTime = action.dueTime;
    const ActionId id = action.id;
    // Placed before every stored action with the same due time.
    const auto position = m_actions.emplace_hint(m_actions.lower_bound(dueTime), dueTime, std::move(action));
    m_byId.emplace(id, position);
}

std::vector<Scheduler::StoredAction> Scheduler::getExpiredActions(std::chrono::steady_clock::time_point now)
{
    std::vector<StoredAction> expired;
    std::lock_guard lock(m_mutex);
    const auto end = m_actions.upper_bound(now);
    for (auto it = m_actions.begin(); it != end; ++it) {
        m_byId.erase(it->second.id);
        if (it->second.type == ActionType::Periodic) {
            m_rearming.insert(it->second.id);
        }
        expired.push_back(std::move(it->second));
    }
    m_actions.erase(m_actions.begin(), end);
    return expired;
}

void Scheduler::onTick(std::chrono::steady_clock::time_point now)
{
    std::vector<StoredAction> expired = getExpiredActions(now);
    if (expired.empty()) {
        return;
    }
    std::vector<StoredAction> rearmed;
    for (auto& stored : expired) {
        const bool periodic = stored.type == ActionType::Periodic;
        try {
            // A stopped pool drops the run; a periodic action is re-armed all the same.
            m_pool->pushBack(std::make_shared<FunctionalTask>(periodic ? stored.action : std::move(stored.action)));
        } catch (...) {
            Detail::logCurrentException(Logger::Severity::Error, "Scheduler",
                                        "orvane_components/utils/utilities/src/scheduler/scheduler", __LINE__, "onTick");
        }
        if (periodic) {
            stored.dueTime = now + stored.interval;
            rearmed.push_back(std::move(stored));
        }
    }
    // Released outside the mutex, like everything an action captured.
    expired.clear();
    if (rearmed.empty()) {
        return;
    }
    std::lock_guard lock(m_mutex);
    for (auto& stored : rearmed) {
        // Gone from the set when cancelled while the tick handed it out.
        if (m_rearming.erase(stored.id) != 0) {
            insertStoredAction(std::move(stored));
        }
    }
    // Cancelled ones are destroyed with rearmed, after the lock is released.
}

} // namespace Utilities

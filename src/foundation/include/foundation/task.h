#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace Utilities {

// A unit of work for a thread pool. Cancellation only keeps a later execute() from running the
// body; a body that already runs is not interrupted.
class ITask {
public:
    virtual ~ITask() = default;
    virtual void execute() = 0;
    virtual std::int32_t priority() const { return 0; }
    virtual void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }

protected:
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled{false};
};

// Runs a function; an exception that leaves it is logged and swallowed.
class FunctionalTask : public ITask {
public:
    explicit FunctionalTask(std::function<void()> body);
    void execute() override;

private:
    std::function<void()> m_body;
};

// The same with a priority fixed at construction.
class FunctionalPriorityTask : public ITask {
public:
    FunctionalPriorityTask(std::function<void()> body, std::int32_t priority);
    void execute() override;
    std::int32_t priority() const override { return m_priority; }

private:
    std::function<void()> m_body;
    std::int32_t m_priority;
};

} // namespace Utilities

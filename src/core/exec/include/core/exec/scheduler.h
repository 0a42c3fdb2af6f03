#pragma once

// Turns callables into tasks of one strand and hands them to it. Every task runs behind an
// exception guard: nothing a task throws reaches an executor thread.

#include "core/exec/execution_context.h"

#include <absl/functional/any_invocable.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace foundation::execution {

struct TaskFailure {
    std::int32_t kind = 2;
    std::uint64_t tag = 0;
    std::string name;
    std::exception_ptr exception;
};

// Empty on success.
using TaskOutcome = std::optional<TaskFailure>;
using CompletionCallback = absl::AnyInvocable<void(const TaskOutcome&)>;
using TaskBody = absl::AnyInvocable<void()>;

template <class Backend>
class Scheduler;

// A task made by one scheduler, for that scheduler only.
template <class Backend>
class PostableTask {
public:
    std::uint64_t schedulerId() const { return m_schedulerId; }
    std::uint64_t tag() const { return m_tag; }
    const std::string& name() const { return m_name; }
    void addCompletionCallback(CompletionCallback callback) { m_callbacks.push_back(std::move(callback)); }

private:
    friend class Scheduler<Backend>;

    std::uint64_t m_tag = 0;
    std::string m_name;
    std::weak_ptr<Backend> m_backend;
    TaskBody m_body;
    std::vector<CompletionCallback> m_callbacks;
    std::uint64_t m_schedulerId = 0;
};

namespace internal {

// What the backend actually queues: the body and the notifier of its outcome.
class ExceptionHandler {
public:
    ExceptionHandler(TaskBody body, std::uint64_t tag, std::string name, std::vector<CompletionCallback> callbacks)
        : m_body(std::move(body))
        , m_tag(tag)
        , m_name(std::move(name))
        , m_callbacks(std::move(callbacks))
    {
    }

    void operator()()
    {
        TaskOutcome outcome;
        {
            TaskBody body = std::move(m_body);
            try {
                if (body)
                    body();
            } catch (...) {
                outcome = TaskFailure{2, m_tag, m_name, std::current_exception()};
            }
        }
        for (auto& callback : m_callbacks)
            callback(outcome);
    }

private:
    TaskBody m_body;
    std::uint64_t m_tag;
    std::string m_name;
    std::vector<CompletionCallback> m_callbacks;
};

} // namespace internal

// Schedules on one strand. Ids are counted per strand kind, from 1.
template <class Backend>
class Scheduler {
public:
    explicit Scheduler(std::shared_ptr<Strand<Backend>> strand)
        : m_strand(std::move(strand))
        , m_schedulerId(s_lastId.fetch_add(1, std::memory_order_relaxed) + 1)
    {
    }

    std::uint64_t schedulerId() const { return m_schedulerId; }

    PostableTask<Backend> makeTask(TaskBody body) const
    {
        PostableTask<Backend> task;
        task.m_name = "task";
        if (m_strand)
            task.m_backend = m_strand->backend();
        task.m_body = std::move(body);
        task.m_schedulerId = m_schedulerId;
        return task;
    }

    // Behind everything queued, even when called from a task of the same strand.
    void post(PostableTask<Backend>&& task) { submit(std::move(task), false); }
    // Runs at once when the caller already runs a task of this strand.
    void dispatch(PostableTask<Backend>&& task) { submit(std::move(task), true); }

private:
    void submit(PostableTask<Backend>&& task, bool dispatch)
    {
        if (task.schedulerId() != m_schedulerId) {
            CALLS_ASSERT_MSG(task.schedulerId() == m_schedulerId, "PostableTask was produced by another scheduler");
            return;
        }
        const auto backend = task.m_backend.lock();
        if (!backend)
            return;
        internal::ExceptionHandler handler(std::move(task.m_body), task.m_tag, std::move(task.m_name),
                                           std::move(task.m_callbacks));
        if (dispatch)
            backend->dispatchImpl(std::move(handler));
        else
            backend->postImpl(std::move(handler));
    }

    static inline std::atomic<std::uint64_t> s_lastId{0};

    std::shared_ptr<Strand<Backend>> m_strand;
    std::uint64_t m_schedulerId;
};

} // namespace foundation::execution

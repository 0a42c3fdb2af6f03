#include "executor.h"

#include "log.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace calls::sdk::detail {

struct SerialExecutor::State {
    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    // A task runs, here or on a thread that dispatched it.
    bool running = false;
    bool stopping = false;
    std::thread::id threadId;
};

namespace {

// The executor whose task runs on this thread, and how many requests this thread is issuing.
thread_local const SerialExecutor::State* t_running = nullptr;
thread_local int t_issuing = 0;

void run(SerialExecutor::State& state, std::function<void()>& task)
{
    const SerialExecutor::State* outer = t_running;
    t_running = &state;
    try {
        task();
    } catch (const std::exception& error) {
        log(LogLevel::Warning, "SerialExecutor::run(): a callback of {} threw: {}", state.name, error.what());
    } catch (...) {
        log(LogLevel::Warning, "SerialExecutor::run(): a callback of {} threw", state.name);
    }
    // Whatever the task captured goes here, still inside the task.
    task = nullptr;
    t_running = outer;
}

void runLoop(const std::shared_ptr<SerialExecutor::State>& state)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock,
                             [&] { return (state->stopping && !state->running) || (!state->running && !state->tasks.empty()); });
            if (state->tasks.empty())
                return;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
            state->running = true;
        }
        run(*state, task);
        const std::lock_guard lock(state->mutex);
        state->running = false;
    }
}

} // namespace

SerialExecutor::SerialExecutor(std::string name)
    : m_state(std::make_shared<State>())
{
    m_state->name = std::move(name);
    m_thread = std::thread([state = m_state] { runLoop(state); });
    m_state->threadId = m_thread.get_id();
}

SerialExecutor::~SerialExecutor()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    // Inside one of its own tasks the thread cannot be waited for: it ends after that task.
    if (isCurrentThread())
        m_thread.detach();
    else
        m_thread.join();
}

void SerialExecutor::post(std::function<void()> task)
{
    // Once the task is queued, its owner may be destroyed by it before this call returns.
    const auto state = m_state;
    {
        const std::lock_guard lock(state->mutex);
        state->tasks.push_back(std::move(task));
    }
    state->wake.notify_one();
}

void SerialExecutor::dispatch(std::function<void()> task)
{
    const auto state = m_state;
    bool inHere = false;
    {
        const std::lock_guard lock(state->mutex);
        inHere = !state->running && state->tasks.empty() && t_issuing == 0 && !state->stopping;
        if (inHere) {
            state->running = true;
        } else {
            state->tasks.push_back(std::move(task));
            if (state->running)
                return; // Whoever runs wakes the thread when done.
        }
    }
    if (!inHere) {
        state->wake.notify_one();
        return;
    }
    run(*state, task);
    bool more = false;
    {
        const std::lock_guard lock(state->mutex);
        state->running = false;
        more = !state->tasks.empty() || state->stopping;
    }
    if (more)
        state->wake.notify_one();
}

bool SerialExecutor::isCurrentThread() const
{
    return std::this_thread::get_id() == m_state->threadId || t_running == m_state.get();
}

SerialExecutor::Issuing::Issuing() { ++t_issuing; }
SerialExecutor::Issuing::~Issuing() { --t_issuing; }

} // namespace calls::sdk::detail

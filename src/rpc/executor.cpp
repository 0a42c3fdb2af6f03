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
    bool stopping = false;
    std::thread::id threadId;
};

namespace {

void runLoop(const std::shared_ptr<SerialExecutor::State>& state)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->tasks.empty())
                return;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        try {
            task();
        } catch (const std::exception& error) {
            log(LogLevel::Warning, "SerialExecutor::run(): a callback of {} threw: {}", state->name, error.what());
        } catch (...) {
            log(LogLevel::Warning, "SerialExecutor::run(): a callback of {} threw", state->name);
        }
        // Whatever the task captured goes here, still on this thread.
        task = nullptr;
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

bool SerialExecutor::isCurrentThread() const { return std::this_thread::get_id() == m_state->threadId; }

} // namespace calls::sdk::detail

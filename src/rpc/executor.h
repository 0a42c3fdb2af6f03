#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace calls::sdk::detail {

// One thread that runs posted tasks in order. User callbacks run here, never on gRPC's threads and
// never inside the call that caused them. An exception escaping a task is logged and dropped.
class SerialExecutor {
public:
    explicit SerialExecutor(std::string name);
    // Runs what is already queued, then ends the thread. On the executor's own thread it cannot
    // wait for itself: the thread is let go and ends after the current task.
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> task);
    bool isCurrentThread() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace calls::sdk::detail

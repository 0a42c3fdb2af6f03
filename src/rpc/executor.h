#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace calls::sdk::detail {

// Runs tasks one at a time, in the order they were handed over. User callbacks run here, never
// inside the call that caused them. An exception escaping a task is logged and dropped.
//
// post() always queues for the executor's own thread. dispatch() runs the task at once on the
// calling thread when nothing else of the executor runs or waits (a gRPC thread that just
// completed an operation answers without waking another thread); otherwise it queues.
class SerialExecutor {
public:
    explicit SerialExecutor(std::string name);
    // Runs what is already queued, then ends the thread. On the executor's own thread it cannot
    // wait for itself: the thread is let go and ends after the current task.
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> task);
    void dispatch(std::function<void()> task);
    // True on the executor's thread and inside any task of it run elsewhere by dispatch().
    bool isCurrentThread() const;

    // While one lives on a thread, dispatch() there only queues: the caller is issuing a request
    // whose answer must not arrive inside the call.
    class Issuing {
    public:
        Issuing();
        ~Issuing();
        Issuing(const Issuing&) = delete;
        Issuing& operator=(const Issuing&) = delete;
    };

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace calls::sdk::detail

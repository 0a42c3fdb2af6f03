#pragma once

#include <functional>
#include <memory>

#include "callsmanager/calls_thread.h"
#include "foundation/thread_pool.h"

namespace Calls::Native {

// The calls thread: one worker over a first-in, first-out queue.
class CallsThreadScheduler final : public ICallsThreadScheduler {
public:
    CallsThreadScheduler();

    bool isCallsThread() const override;
    void dispatchToCallsThread(std::function<void()> task) override;
    void invokeInCallsThread(std::function<void()> task) override;
    // After it returns, tasks are accepted and dropped.
    void stop() override;

private:
    std::unique_ptr<Utilities::IThreadPool> m_pool;
};

} // namespace Calls::Native

#pragma once

#include <functional>

#include "platform/export.h"

namespace Calls {

class RUDIV_EXPORT ICallsThreadChecker {
public:
    virtual ~ICallsThreadChecker() = default;
    virtual bool isCallsThread() const = 0;
};

// The one thread on which the calls manager's components do their work.
class RUDIV_EXPORT ICallsThreadScheduler : public ICallsThreadChecker {
public:
    // On the calls thread runs the task at once; elsewhere queues it.
    virtual void dispatchToCallsThread(std::function<void()> task) = 0;
    // Always queues the task behind everything already queued.
    virtual void invokeInCallsThread(std::function<void()> task) = 0;
    // Runs what is queued, then ends the thread. Never call it on the calls thread.
    virtual void stop() = 0;
};

} // namespace Calls

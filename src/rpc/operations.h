#pragma once

// The book of a client's operations under way: what cancelOperation and stop() reach, and what
// stop() waits for.

#include "executor.h"

#include <grpcpp/client_context.h>

#include <thread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace calls::sdk::detail {

class OperationBook {
public:
    struct Operation {
        virtual ~Operation() = default;

        void cancel()
        {
            cancelled.store(true);
            context.TryCancel();
        }

        std::uint64_t id = 0;
        grpc::ClientContext context;
        // Set by cancelOperation and stop(): no callback of the operation runs after that.
        std::atomic<bool> cancelled{false};
    };

    void start();
    // Gives the operation its id; false (nothing to issue) when the client is not started.
    bool track(const std::shared_ptr<Operation>& operation, const char* name);
    // Runs once the operation's last callback is done.
    void release(std::uint64_t id);
    void cancel(std::uint64_t id);
    // Cancels everything under way and, unless `executor` is the calling thread, waits until
    // every operation has been released.
    void stop(const SerialExecutor& executor);

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::unordered_map<std::uint64_t, std::shared_ptr<Operation>> m_operations;
    std::uint64_t m_lastId = 0;
    bool m_running = false;
};

// Destroys `owner` (stopping it first) where that cannot deadlock: inside one of its callbacks it
// cannot wait for its own callbacks, so a helper thread does it once the callback has returned.
template <class Core>
void dispose(std::unique_ptr<Core> owner)
{
    if (!owner->onCallbackThread()) {
        owner->stop();
        return;
    }
    std::thread([owner = std::move(owner)]() mutable {
        owner->stop();
        owner.reset();
    }).detach();
}

} // namespace calls::sdk::detail

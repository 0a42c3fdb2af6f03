#pragma once

#include <circles/main_mem/main_memory_buffer.h>
#include <circles/main_mem/main_memory_pool_policy.h>
#include <circles/types.h>

#include <cstdint>
#include <memory>

namespace circles {

// Recycles the buffers that image containers are built on. Any thread allocates and releases; a
// release never waits for the lock. Handed-out buffers may outlive the pool.
class alignas(64) MainMemoryPool : public std::enable_shared_from_this<MainMemoryPool> {
public:
    struct Stats {
        std::uint64_t storedItems = 0;
        std::uint64_t storedBytes = 0;
        std::uint64_t extractedItems = 0;
        std::uint64_t extractedBytes = 0;
        float avgQueue = 0.0f;
    };
    struct Limits {
        std::uint64_t capacity = 0; // bytes
        std::int64_t lifetime = 0;  // nanoseconds
    };
    class Impl;

    static std::shared_ptr<MainMemoryPool> create(std::unique_ptr<MainMemoryAllocatorBase> allocator,
                                                  std::unique_ptr<MainMemoryPoolPolicyBase> policy);
    ~MainMemoryPool();
    MainMemoryPool(const MainMemoryPool&) = delete;
    MainMemoryPool& operator=(const MainMemoryPool&) = delete;

    // Empty when no buffer could be had. The last handle to die gives the buffer back.
    SPtr<MainMemoryBufferBase> allocate(const MainMemoryBufferMeta& meta);
    // Releases any buffer into this pool as if its handle had died; null is ignored.
    void deallocate(MainMemoryBufferBase* buffer);
    // Stores released buffers into the free set unless someone holds or waits for the lock.
    void drainQueue();
    Stats getStats();
    void setLimits(const Limits& limits);

private:
    MainMemoryPool(std::unique_ptr<MainMemoryAllocatorBase> allocator, std::unique_ptr<MainMemoryPoolPolicyBase> policy);

    std::unique_ptr<Impl> m_impl;
};

// The process-wide pool: default allocator, page-size policy, made on first use.
std::shared_ptr<MainMemoryPool> getDefaultMainMemoryPool();

} // namespace circles

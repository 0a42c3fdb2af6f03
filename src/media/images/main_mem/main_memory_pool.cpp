#include <circles/main_mem/main_memory_pool.h>

#include <calls/math/math.h>
#include <circles/logging.h>

#include <boost/multi_index/composite_key.hpp>
#include <boost/multi_index/mem_fun.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>
#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace circles {

namespace {

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::uint64_t alignmentClass(const MainMemoryBufferBase& buffer)
{
    const void* p = buffer.data();
    if (!p)
        return 16;
    return std::min<std::uint64_t>(calls::math::addressAlignment(p), 64);
}

} // namespace

class MainMemoryPool::Impl {
public:
    struct Item {
        Impl* owner = nullptr;
        MainMemoryBufferBase* buffer = nullptr;
        std::int64_t timestamp = 0;
        std::uint64_t alignClass = 16;
        std::uint64_t bytes() const { return buffer ? buffer->size() : 0; }
    };

    Impl(std::unique_ptr<MainMemoryAllocatorBase> allocator, std::unique_ptr<MainMemoryPoolPolicyBase> policy)
        : m_allocator(std::move(allocator))
        , m_policy(std::move(policy))
    {
    }

    ~Impl()
    {
        auto& sequence = m_free.get<BySequence>();
        for (const Item& item : sequence)
            deallocateViaAllocator(item.buffer);
        m_free.clear();
        Item item;
        while (m_queue.try_dequeue(item))
            deallocateViaAllocator(item.buffer);
    }

    MainMemoryBufferBase* allocate(const MainMemoryBufferMeta& meta)
    {
        lock();
        MainMemoryBufferBase* buffer = allocateLocked(meta);
        unlock();
        return buffer;
    }

    void release(MainMemoryBufferBase* buffer)
    {
        Item item{this, buffer, 0, alignmentClass(*buffer)};
        if (!m_queue.enqueue(item))
            deallocateViaAllocator(buffer);
        drainQueue();
    }

    void drainQueue()
    {
        std::uint32_t stored = 0;
        for (;;) {
            if (m_lockWaiters.load(std::memory_order_acquire) != 0 || m_lock.test(std::memory_order_relaxed))
                return;
            if (m_lock.test_and_set(std::memory_order_acquire))
                return;
            Item item;
            if (!m_queue.try_dequeue(item)) {
                if (stored > 0)
                    m_avgQueue = 0.9f * m_avgQueue + 0.1f * float(stored);
                unlock();
                return;
            }
            const std::int64_t now = deallocateIntoPool(item);
            shrinkPoolByCapacity();
            shrinkPoolByLifetime(now);
            logPoolStats(spdlog::level::trace);
            ++stored;
            unlock();
        }
    }

    Stats getStats()
    {
        lock();
        Stats stats{m_storedItems, m_storedBytes, m_extractedItems, m_extractedBytes, m_avgQueue};
        unlock();
        drainQueue();
        return stats;
    }

    void setLimits(const Limits& limits)
    {
        lock();
        m_capacity = limits.capacity;
        m_lifetime = limits.lifetime;
        shrinkPoolByCapacity();
        shrinkPoolByLifetime(steadyNowNs());
        logPoolStats(spdlog::level::info);
        unlock();
        drainQueue();
    }

    void deallocateViaAllocator(MainMemoryBufferBase* buffer)
    {
        CIRCLES_LOG(spdlog::level::trace, "Deallocating buffer: {}", bufferText(buffer));
        if (buffer) {
            m_deallocatedItems.fetch_add(1, std::memory_order_relaxed);
            m_deallocatedBytes.fetch_add(buffer->size(), std::memory_order_relaxed);
        }
        m_allocator->deallocate(buffer);
        logAllocatorStats(spdlog::level::trace);
    }

private:
    struct ByKey {};
    struct BySequence {};
    using FreeSet = boost::multi_index_container<
        Item,
        boost::multi_index::indexed_by<
            boost::multi_index::ordered_non_unique<
                boost::multi_index::tag<ByKey>,
                boost::multi_index::composite_key<Item, boost::multi_index::member<Item, std::uint64_t, &Item::alignClass>,
                                                  boost::multi_index::const_mem_fun<Item, std::uint64_t, &Item::bytes>,
                                                  boost::multi_index::member<Item, std::int64_t, &Item::timestamp>>,
                boost::multi_index::composite_key_compare<std::less<std::uint64_t>, std::less<std::uint64_t>,
                                                          std::greater<std::int64_t>>>,
            boost::multi_index::sequenced<boost::multi_index::tag<BySequence>>>>;

    static std::string bufferText(const MainMemoryBufferBase* buffer)
    {
        return buffer ? fmt::format("{}", *buffer) : std::string("null");
    }
    static std::string itemText(const Item& item)
    {
        return item.buffer ? fmt::format("{}, ts={}", *item.buffer, item.timestamp) : std::string("null");
    }

    void lock()
    {
        m_lockWaiters.fetch_add(1, std::memory_order_acq_rel);
        while (m_lock.test_and_set(std::memory_order_acquire)) {
            while (m_lock.test(std::memory_order_relaxed))
                std::this_thread::yield();
        }
        m_lockWaiters.fetch_sub(1, std::memory_order_acq_rel);
    }
    void unlock() { m_lock.clear(std::memory_order_release); }

    MainMemoryBufferBase* allocateLocked(const MainMemoryBufferMeta& meta)
    {
        std::string_view reason;
        if (m_free.empty()) {
            reason = "pool is empty";
        } else {
            CALLS_ASSERT_MSG(meta.getAlignment() <= 64, "Supporting arbitrary alignments is too heavy on performance");
            auto best = findBestBuffer(meta);
            if (best == m_free.get<ByKey>().end()) {
                reason = "no compatible buffers";
            } else if (auto result = m_policy->isCompatible(*best->buffer, meta); !result.compatible) {
                reason = result.reason;
            } else {
                CIRCLES_LOG(spdlog::level::trace, "Extracting buffer from MainMemoryPool: {}", itemText(*best));
                MainMemoryBufferBase* buffer = best->buffer;
                m_free.get<ByKey>().erase(best);
                if (buffer) {
                    ++m_extractedItems;
                    m_extractedBytes += buffer->size();
                    --m_storedItems;
                    m_storedBytes -= buffer->size();
                }
                logPoolStats(spdlog::level::trace);
                return buffer;
            }
        }
        CIRCLES_LOG(spdlog::level::debug, "Creating new buffer in MainMemoryPool (reason: {}): {}", reason, meta);
        MainMemoryBufferBase* buffer = allocateViaAllocator(m_policy->getAllocationMeta(meta));
        if (buffer) {
            ++m_extractedItems;
            m_extractedBytes += buffer->size();
        }
        logPoolStats(spdlog::level::debug);
        return buffer;
    }

    // The smallest fitting buffer over the classes from the requested alignment up to 64; among
    // equal sizes the lower class, and within a class the most recently stored.
    FreeSet::index<ByKey>::type::iterator findBestBuffer(const MainMemoryBufferMeta& meta)
    {
        auto& index = m_free.get<ByKey>();
        auto best = index.end();
        std::uint64_t a = std::clamp<std::uint64_t>(meta.getAlignment(), 16, 64);
        const std::uint64_t bytes = meta.getBytes();
        while (a <= 64) {
            auto it = index.lower_bound(boost::make_tuple(a, bytes));
            if (it == index.end())
                break;
            if (it->alignClass != a) {
                a = it->alignClass;
                continue;
            }
            if (MainMemoryPoolPolicyBase::checkSizeAndAlignment(*it->buffer, meta).compatible &&
                (best == index.end() || it->bytes() < best->bytes()))
                best = it;
            a *= 2;
        }
        return best;
    }

    MainMemoryBufferBase* allocateViaAllocator(const MainMemoryBufferMeta& meta)
    {
        CIRCLES_LOG(spdlog::level::trace, "Allocating buffer: {}", meta);
        MainMemoryBufferBase* buffer = m_allocator->allocate(meta);
        if (!buffer) {
            m_failures.fetch_add(1, std::memory_order_relaxed);
        } else {
            m_allocatedItems.fetch_add(1, std::memory_order_relaxed);
            m_allocatedBytes.fetch_add(buffer->size(), std::memory_order_relaxed);
        }
        logAllocatorStats(spdlog::level::trace);
        return buffer;
    }

    std::int64_t deallocateIntoPool(Item item)
    {
        item.timestamp = steadyNowNs();
        CIRCLES_LOG(spdlog::level::trace, "Storing buffer into MainMemoryPool: {}", itemText(item));
        if (item.buffer) {
            ++m_storedItems;
            m_storedBytes += item.buffer->size();
            --m_extractedItems;
            m_extractedBytes -= item.buffer->size();
        }
        m_free.get<BySequence>().push_front(item);
        return item.timestamp;
    }

    void removeOldest(std::string_view reason)
    {
        auto& sequence = m_free.get<BySequence>();
        const Item item = sequence.back();
        CIRCLES_LOG(spdlog::level::trace, "Removing buffer from MainMemoryPool (reason: {}): {}", reason, itemText(item));
        --m_storedItems;
        m_storedBytes -= item.bytes();
        sequence.pop_back();
        deallocateViaAllocator(item.buffer);
    }

    void shrinkPoolByCapacity()
    {
        while (!m_free.empty() && m_storedBytes > m_capacity)
            removeOldest("capacity policy");
    }

    void shrinkPoolByLifetime(std::int64_t now)
    {
        while (!m_free.empty() && m_free.get<BySequence>().back().timestamp < now - m_lifetime)
            removeOldest("lifetime policy");
    }

    void logPoolStats(spdlog::level::level_enum level)
    {
        CIRCLES_LOG(level, "MainMemoryPool stats: {}",
                    fmt::format("stored items={}, stored bytes={}, extracted items={}, extracted bytes={}, avg queue={}",
                                m_storedItems, m_storedBytes, m_extractedItems, m_extractedBytes, m_avgQueue));
    }

    void logAllocatorStats(spdlog::level::level_enum level)
    {
        CIRCLES_LOG(level, "MainMemoryAllocator stats: {}",
                    fmt::format("free items={}, free bytes={}, failures={}",
                                std::int64_t(m_allocatedItems.load() - m_deallocatedItems.load()),
                                std::int64_t(m_allocatedBytes.load() - m_deallocatedBytes.load()), m_failures.load()));
    }

    std::unique_ptr<MainMemoryAllocatorBase> m_allocator;
    std::unique_ptr<MainMemoryPoolPolicyBase> m_policy;
    moodycamel::ConcurrentQueue<Item> m_queue;
    FreeSet m_free;

    alignas(64) std::atomic<std::uint64_t> m_failures{0};
    alignas(64) std::atomic<std::uint64_t> m_allocatedItems{0};
    std::atomic<std::uint64_t> m_allocatedBytes{0};
    alignas(64) std::atomic<std::uint64_t> m_deallocatedItems{0};
    std::atomic<std::uint64_t> m_deallocatedBytes{0};
    alignas(64) std::uint64_t m_storedItems = 0;
    std::uint64_t m_storedBytes = 0;
    std::uint64_t m_extractedItems = 0;
    std::uint64_t m_extractedBytes = 0;
    float m_avgQueue = 1.0f;
    std::uint64_t m_capacity = 536870912;
    std::int64_t m_lifetime = 5'000'000'000;
    std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
    std::atomic<std::int32_t> m_lockWaiters{0};
};

namespace {

// Holds the pool weakly, so a buffer released after the pool is gone never touches it.
struct MainMemoryPoolDeleter {
    std::weak_ptr<MainMemoryPool> pool;

    void operator()(MainMemoryBufferBase* buffer) const
    {
        if (auto strong = pool.lock()) {
            strong->deallocate(buffer);
            return;
        }
        if (dynamic_cast<DefaultMainMemoryBuffer*>(buffer)) {
            DefaultMainMemoryAllocator().deallocate(buffer);
            return;
        }
        CALLS_ASSERT_MSG(false, "The buffer must be deallocated via the same memory pool or the default allocator");
    }
};

} // namespace

MainMemoryPool::MainMemoryPool(std::unique_ptr<MainMemoryAllocatorBase> allocator,
                               std::unique_ptr<MainMemoryPoolPolicyBase> policy)
    : m_impl(std::make_unique<Impl>(std::move(allocator), std::move(policy)))
{
}

MainMemoryPool::~MainMemoryPool() = default;

std::shared_ptr<MainMemoryPool> MainMemoryPool::create(std::unique_ptr<MainMemoryAllocatorBase> allocator,
                                                       std::unique_ptr<MainMemoryPoolPolicyBase> policy)
{
    return std::shared_ptr<MainMemoryPool>(new MainMemoryPool(std::move(allocator), std::move(policy)));
}

SPtr<MainMemoryBufferBase> MainMemoryPool::allocate(const MainMemoryBufferMeta& meta)
{
    MainMemoryBufferBase* buffer = m_impl->allocate(meta);
    if (!buffer)
        return {};
    // Should the handle's control block fail, the constructor gives the buffer back through the deleter.
    return SPtr<MainMemoryBufferBase>(buffer, MainMemoryPoolDeleter{weak_from_this()});
}

void MainMemoryPool::deallocate(MainMemoryBufferBase* buffer)
{
    if (buffer)
        m_impl->release(buffer);
}

void MainMemoryPool::drainQueue() { m_impl->drainQueue(); }

MainMemoryPool::Stats MainMemoryPool::getStats() { return m_impl->getStats(); }

void MainMemoryPool::setLimits(const Limits& limits) { m_impl->setLimits(limits); }

std::shared_ptr<MainMemoryPool> getDefaultMainMemoryPool()
{
    // Never destroyed: tearing it down at exit would log through loggers that other statics'
    // destruction may already have taken away. The memory goes back with the process.
    static const auto* const pool = new std::shared_ptr<MainMemoryPool>(
        MainMemoryPool::create(std::make_unique<DefaultMainMemoryAllocator>(), std::make_unique<PageSizeMainMemoryPoolPolicy>()));
    return *pool;
}

} // namespace circles

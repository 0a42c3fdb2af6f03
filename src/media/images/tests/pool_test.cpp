#include <circles/main_mem/main_memory_pool.h>

#include "log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace circles;

namespace {

// The default allocator, counting what it was asked for and what it gave back.
class CountingAllocator : public MainMemoryAllocatorBase {
public:
    struct Counts {
        std::atomic<int> allocated{0};
        std::atomic<int> deallocated{0};
        std::vector<MainMemoryBufferMeta> requests;
    };
    explicit CountingAllocator(std::shared_ptr<Counts> counts)
        : m_counts(std::move(counts))
    {
    }
    MainMemoryBufferBase* allocate(const MainMemoryBufferMeta& meta) override
    {
        m_counts->requests.push_back(meta);
        ++m_counts->allocated;
        return m_default.allocate(meta);
    }
    void deallocate(MainMemoryBufferBase* buffer) override
    {
        if (buffer)
            ++m_counts->deallocated;
        m_default.deallocate(buffer);
    }

private:
    std::shared_ptr<Counts> m_counts;
    DefaultMainMemoryAllocator m_default;
};

// Foreign memory at a chosen address class, for the free set's ordering.
class PlacedBuffer : public MainMemoryBufferBase {
public:
    PlacedBuffer(std::size_t size, std::size_t alignmentClass)
        : m_block(new unsigned char[size + 256])
        , m_size(size)
    {
        auto p = reinterpret_cast<std::uintptr_t>(m_block.get());
        p = (p + 127) & ~std::uintptr_t(127);
        m_data = reinterpret_cast<unsigned char*>(p + alignmentClass);
    }
    const void* data() const override { return m_data; }
    void* data() override { return m_data; }
    std::size_t size() const override { return m_size; }

private:
    std::unique_ptr<unsigned char[]> m_block;
    unsigned char* m_data;
    std::size_t m_size;
};

class PlacedAllocator : public MainMemoryAllocatorBase {
public:
    MainMemoryBufferBase* allocate(const MainMemoryBufferMeta&) override { return nullptr; }
    void deallocate(MainMemoryBufferBase* buffer) override { delete buffer; }
};

struct PoolFixture : ::testing::Test {
    LogCapture log;
    std::shared_ptr<CountingAllocator::Counts> counts = std::make_shared<CountingAllocator::Counts>();

    std::shared_ptr<MainMemoryPool> makePool(bool pageSize = true)
    {
        std::unique_ptr<MainMemoryPoolPolicyBase> policy;
        if (pageSize)
            policy = std::make_unique<PageSizeMainMemoryPoolPolicy>();
        else
            policy = std::make_unique<X2SizeMainMemoryPoolPolicy>();
        return MainMemoryPool::create(std::make_unique<CountingAllocator>(counts), std::move(policy));
    }
};

} // namespace

TEST_F(PoolFixture, ReleasedBufferServesTheNextRequest)
{
    auto pool = makePool();
    const MainMemoryBufferMeta frame(3110400, 64);
    auto first = pool->allocate(frame);
    ASSERT_TRUE(first);
    EXPECT_NE(log.text().find("Creating new buffer in MainMemoryPool (reason: pool is empty): bytes=3110400, alignas=64"),
              std::string::npos);
    ASSERT_EQ(counts->requests.size(), 1u);
    EXPECT_EQ(counts->requests[0].getBytes(), 3112936u);
    EXPECT_EQ(first->size(), 3112960u);
    EXPECT_EQ(pool->getStats().extractedItems, 1u);

    const void* address = first->data();
    first.reset();
    auto stats = pool->getStats();
    EXPECT_EQ(stats.storedItems, 1u);
    EXPECT_EQ(stats.extractedItems, 0u);
    EXPECT_EQ(stats.avgQueue, 1.0f);

    auto second = pool->allocate(frame);
    EXPECT_EQ(second->data(), address);
    EXPECT_EQ(counts->allocated, 1);
    stats = pool->getStats();
    EXPECT_EQ(stats.storedItems, 0u);
    EXPECT_EQ(stats.extractedItems, 1u);
}

TEST_F(PoolFixture, MostRecentlyStoredOfEqualSizeComesFirst)
{
    auto pool = makePool();
    auto a = pool->allocate(MainMemoryBufferMeta(1000, 64));
    auto b = pool->allocate(MainMemoryBufferMeta(1000, 64));
    const void* last = b->data();
    a.reset();
    b.reset();
    EXPECT_EQ(pool->allocate(MainMemoryBufferMeta(1000, 64))->data(), last);
}

TEST_F(PoolFixture, SmallestFittingBufferOverAllClassesWins)
{
    for (bool pageSize : {true, false}) {
        auto pool = MainMemoryPool::create(std::make_unique<PlacedAllocator>(),
                                           pageSize ? std::unique_ptr<MainMemoryPoolPolicyBase>(new PageSizeMainMemoryPoolPolicy)
                                                    : std::unique_ptr<MainMemoryPoolPolicyBase>(new X2SizeMainMemoryPoolPolicy));
        auto* big16 = new PlacedBuffer(200, 16);
        auto* small64 = new PlacedBuffer(150, 64);
        pool->deallocate(big16);
        pool->deallocate(small64);
        auto got = pool->allocate(MainMemoryBufferMeta(100, 16));
        EXPECT_EQ(got.get(), small64) << pageSize;
    }
}

TEST_F(PoolFixture, CapacityAndLifetimeGiveBuffersBack)
{
    auto pool = makePool(false);
    pool->setLimits({2500, 5'000'000'000});
    auto a = pool->allocate(MainMemoryBufferMeta(1000));
    auto b = pool->allocate(MainMemoryBufferMeta(1000));
    auto c = pool->allocate(MainMemoryBufferMeta(1000));
    const void* oldest = a->data();
    a.reset();
    b.reset();
    EXPECT_EQ(counts->deallocated, 0);
    c.reset(); // 3000 stored bytes: the oldest goes
    EXPECT_EQ(counts->deallocated, 1);
    auto stats = pool->getStats();
    EXPECT_EQ(stats.storedItems, 2u);
    EXPECT_EQ(stats.storedBytes, 2000u);
    EXPECT_NE(pool->allocate(MainMemoryBufferMeta(1000))->data(), oldest);

    pool->setLimits({2500, 0}); // everything stored before now is too old
    EXPECT_EQ(pool->getStats().storedItems, 0u);
    EXPECT_NE(log.text().find("reason: lifetime policy"), std::string::npos);

    pool->setLimits({2500, 5'000'000'000});
    const int before = counts->deallocated;
    auto huge = pool->allocate(MainMemoryBufferMeta(4000));
    huge.reset(); // larger than the capacity on its own
    EXPECT_EQ(pool->getStats().storedBytes, 0u);
    EXPECT_EQ(counts->deallocated, before + 1);
}

TEST_F(PoolFixture, BuffersOutliveThePool)
{
    auto pool = makePool();
    auto buffer = pool->allocate(MainMemoryBufferMeta(4096));
    auto stored = pool->allocate(MainMemoryBufferMeta(4096));
    stored.reset();
    pool.reset();
    EXPECT_EQ(counts->deallocated, 1); // the stored one, by the pool's allocator
    std::thread([b = std::move(buffer)]() mutable { b.reset(); }).join();
    EXPECT_EQ(log.text().find("Assertion failed"), std::string::npos);

    // A foreign kind cannot be freed without its pool: reported and left alone.
    auto foreignPool =
        MainMemoryPool::create(std::make_unique<PlacedAllocator>(), std::make_unique<X2SizeMainMemoryPoolPolicy>());
    PlacedBuffer foreign(64, 16);
    foreignPool->deallocate(&foreign);
    auto handle = foreignPool->allocate(MainMemoryBufferMeta(64));
    ASSERT_EQ(handle.get(), &foreign);
    foreignPool.reset();
    handle.reset();
    EXPECT_NE(log.text().find("The buffer must be deallocated via the same memory pool or the default allocator"),
              std::string::npos);
}

TEST_F(PoolFixture, ConcurrentAllocationAndReleaseKeepTheCounts)
{
    auto pool = makePool();
    circles::setLogLevel(spdlog::level::info);
    constexpr int threads = 4;
    constexpr int rounds = 2000;
    // No buffer may be handed to two holders at once.
    std::mutex liveMutex;
    std::set<const void*> live;
    std::atomic<int> handedTwice{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::vector<SPtr<MainMemoryBufferBase>> held;
            for (int i = 0; i < rounds; ++i) {
                auto buffer = pool->allocate(MainMemoryBufferMeta(1000 + 100 * ((i + t) % 7), 64));
                {
                    std::lock_guard lock(liveMutex);
                    if (!live.insert(buffer->data()).second)
                        ++handedTwice;
                }
                held.push_back(std::move(buffer));
                if (held.size() > 3) {
                    {
                        std::lock_guard lock(liveMutex);
                        live.erase(held.front()->data());
                    }
                    held.erase(held.begin());
                }
            }
            std::lock_guard lock(liveMutex);
            for (const auto& b : held)
                live.erase(b->data());
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(handedTwice, 0);
    pool->getStats(); // drains what the last releases left queued
    const auto after = pool->getStats();
    EXPECT_EQ(after.extractedItems, 0u);
    EXPECT_EQ(after.storedItems, std::uint64_t(counts->allocated - counts->deallocated));
}

TEST_F(PoolFixture, NullDeallocateAndFailingAllocator)
{
    auto pool = MainMemoryPool::create(std::make_unique<PlacedAllocator>(), std::make_unique<PageSizeMainMemoryPoolPolicy>());
    pool->deallocate(nullptr);
    EXPECT_EQ(pool->getStats().storedItems, 0u);
    EXPECT_FALSE(pool->allocate(MainMemoryBufferMeta(100)));
    EXPECT_NE(log.text().find("failures=1"), std::string::npos);
}

TEST(DefaultPool, IsOneSharedPool)
{
    LogCapture log;
    auto pool = getDefaultMainMemoryPool();
    EXPECT_EQ(pool, getDefaultMainMemoryPool());
    auto buffer = pool->allocate(MainMemoryBufferMeta(100, 64));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->size(), 128u); // class 104 rounded up to the alignment
}

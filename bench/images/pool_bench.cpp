#include <circles/logging.h>
#include <circles/main_mem/main_memory_pool.h>

#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<circles::MainMemoryPool> benchPool()
{
    static const auto pool = [] {
        circles::initLogger({});
        circles::setLogLevel(spdlog::level::off);
        return circles::MainMemoryPool::create(std::make_unique<circles::DefaultMainMemoryAllocator>(),
                                               std::make_unique<circles::PageSizeMainMemoryPoolPolicy>());
    }();
    return pool;
}

// One 720p I420 frame per iteration, taken and let go, from 1 and 4 threads on one pool.
void BM_PoolAllocateRelease(benchmark::State& state)
{
    auto pool = benchPool();
    const circles::MainMemoryBufferMeta frame(1280 * 720 * 3 / 2, 64);
    for (auto _ : state) {
        auto buffer = pool->allocate(frame);
        benchmark::DoNotOptimize(buffer->data());
    }
}
BENCHMARK(BM_PoolAllocateRelease)->Threads(1)->Threads(4)->UseRealTime();

} // namespace

#include "foundation/task.h"
#include "foundation/thread_pool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

// Tasks pushed from one thread and run by the pool's workers.
template <auto CreatePool>
void BM_ThreadPoolTasks(benchmark::State& state)
{
    const auto workers = static_cast<std::size_t>(state.range(0));
    constexpr std::int64_t kBatch = 10000;
    auto pool = CreatePool(workers);
    std::atomic<std::int64_t> ran{0};
    std::int64_t expected = 0;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < kBatch; ++i) {
            pool->pushBack(std::make_shared<Utilities::FunctionalTask>([&ran] { ran.fetch_add(1, std::memory_order_relaxed); }));
        }
        expected += kBatch;
        while (ran.load(std::memory_order_relaxed) < expected) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ThreadPoolTasks<&Utilities::CreateDequeThreadPool>)->Name("BM_DequeThreadPoolTasks")->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_ThreadPoolTasks<&Utilities::CreatePriorityThreadPool>)
    ->Name("BM_PriorityThreadPoolTasks")
    ->Arg(1)
    ->Arg(4)
    ->UseRealTime();

} // namespace

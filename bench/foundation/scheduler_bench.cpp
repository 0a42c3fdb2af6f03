#include "foundation/scheduler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Ticks only when the benchmark says so, so that the 25 ms tick rate does not set the pace.
class BenchTickSource final : public Utilities::ISchedulerTimer {
public:
    explicit BenchTickSource(std::function<void(Clock::time_point)>& onTick)
        : m_onTick(onTick)
    {
    }
    void start(std::function<void(Clock::time_point)> onTick) override { m_onTick = std::move(onTick); }
    void stop() override { m_onTick = nullptr; }

private:
    std::function<void(Clock::time_point)>& m_onTick;
};

// Actions scheduled, handed out at one tick and run on the scheduler's FIFO worker.
void BM_SchedulerScheduledActions(benchmark::State& state)
{
    const auto batch = state.range(0);
    std::function<void(Clock::time_point)> tick;
    Utilities::Scheduler scheduler(std::make_unique<BenchTickSource>(tick), Utilities::CreateDequeThreadPool(1));
    std::atomic<std::int64_t> ran{0};
    std::int64_t expected = 0;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < batch; ++i) {
            scheduler.schedule(
                0ms, [&ran] { ran.fetch_add(1, std::memory_order_relaxed); }, Utilities::ActionType::Single);
        }
        tick(Clock::now());
        expected += batch;
        while (ran.load(std::memory_order_relaxed) < expected) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SchedulerScheduledActions)->Arg(1000)->Arg(10000)->UseRealTime();

// Actions scheduled and cancelled before they are due, with many others pending.
void BM_SchedulerCancelledActions(benchmark::State& state)
{
    const auto batch = state.range(0);
    std::function<void(Clock::time_point)> tick;
    Utilities::Scheduler scheduler(std::make_unique<BenchTickSource>(tick), Utilities::CreateDequeThreadPool(1));
    for (int i = 0; i < 10000; ++i) {
        scheduler.schedule(
            1h, [] {}, Utilities::ActionType::Periodic);
    }
    std::vector<Utilities::ActionId> ids(static_cast<std::size_t>(batch));
    for (auto _ : state) {
        for (auto& id : ids) {
            id = scheduler.schedule(
                10min, [] {}, Utilities::ActionType::Single);
        }
        for (const auto id : ids) {
            scheduler.cancelAction(id);
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SchedulerCancelledActions)->Arg(1000)->Arg(10000);

} // namespace

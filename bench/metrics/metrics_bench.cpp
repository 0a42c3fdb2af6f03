// The metrics hot paths: events recorded in a call's hub from several threads at once (each one
// stamped, handed to the consumers and queued under the hub's spin locks), and a statistics batch
// written as the JSON the collector sends.

#include "core/api/rest_forms.h"
#include "core/api/stats_records.h"
#include "core/metrics/metrics_manager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

using namespace calls;
using namespace calls::metrics;
using namespace calls::api::dozova;

class CountingConsumer final : public EventualMetricConsumer {
public:
    void receiveFlatEntry(const FlatEntry&, const std::optional<RtpMediaStats>& stats) override
    {
        m_seen.fetch_add(stats ? 1 : 0, std::memory_order_relaxed);
    }
    void receiveRtpMediaStats(const RtpMediaStats&) override {}

private:
    std::atomic<std::uint64_t> m_seen{0};
};

std::unique_ptr<Manager> g_hub;

void hubAddEvent(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        g_hub = std::make_unique<Manager>();
        // The six consumers a call session registers.
        for (int i = 0; i < 6; ++i) {
            g_hub->addMetricConsumer(std::make_unique<CountingConsumer>());
        }
        RtpMediaStats stats;
        stats.conversationStat.conversationId = "bench-conversation";
        g_hub->setCallContext(stats);
    }
    const auto stream = static_cast<std::uint64_t>(state.thread_index());
    for (auto _ : state) {
        g_hub->addEvent(FlatEvent::SCREENCAST_FRAME, stream);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        g_hub.reset();
    }
}
// A fixed count per thread keeps the kept entries (the hub holds every event) within memory.
BENCHMARK(hubAddEvent)->Threads(1)->Iterations(200000)->UseRealTime();
BENCHMARK(hubAddEvent)->Threads(4)->Iterations(200000)->UseRealTime();

ClientStatsData statisticsBatch(std::size_t events)
{
    ClientStatsData batch{"desktop-app", "", "DESKTOP", 1, {}};
    for (std::size_t i = 0; i < events; ++i) {
        if (i % 4 == 0) {
            ClientStatsPeriodical periodical;
            periodical.call_topology = "S";
            periodical.vcid = "conversation-1";
            periodical.timestamp = 1700000000000 + std::int64_t(i);
            periodical.stat_time_delta = 5000;
            periodical.br_encode = 1200000;
            periodical.br_transmit = 1250000;
            periodical.video_loss = 3;
            periodical.jitter_audio = 12;
            periodical.rtt = 48;
            periodical.interframe_delay_variance = 0.25;
            periodical.active_features = std::vector<std::string>{"simulcast", "nisqa"};
            batch.items.emplace_back(periodical);
        } else {
            CallFinishEvent finish;
            finish.call_topology = "D";
            finish.vcid = "conversation-1";
            finish.remote_address = "192.0.2.10:3478";
            finish.transport = "udp";
            finish.timestamp = 1700000000000 + std::int64_t(i);
            finish.name = "call_finish";
            finish.reason = "hangup";
            batch.items.emplace_back(finish);
        }
    }
    return batch;
}

void writeStatisticsBatch(benchmark::State& state)
{
    const auto batch = statisticsBatch(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = toJsonString(batch, false);
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(writeStatisticsBatch)->Arg(10)->Arg(100)->Arg(1000);

} // namespace

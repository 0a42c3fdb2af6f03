// Task queues, event deliveries and the WebSocket client on loopback.

#include "core/events/event_dispatcher.h"
#include "core/exec/task_queue.h"
#include "core/transport/websocket_client_base.h"
#include "test_support/websocket_server.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<foundation::execution::ExecutionContextManager<>> manager()
{
    static auto instance = std::make_shared<foundation::execution::ExecutionContextManager<>>(
        foundation::execution::sharedThreadPoolSize(std::thread::hardware_concurrency()));
    return instance;
}

// From one post to the start of its task, one at a time.
void BM_QueuePostToRunLatency(benchmark::State& state)
{
    auto queue = calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager())->CreateTaskQueue(
        "bench", webrtc::TaskQueueFactory::Priority::NORMAL);
    for (auto _ : state) {
        std::promise<Clock::time_point> ran;
        auto future = ran.get_future();
        const auto posted = Clock::now();
        queue->PostTask([&] { ran.set_value(Clock::now()); });
        const auto started = future.get();
        state.SetIterationTime(std::chrono::duration<double>(started - posted).count());
    }
}
BENCHMARK(BM_QueuePostToRunLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Tasks posted back to back from one thread, until the last has run.
void BM_QueueRate(benchmark::State& state)
{
    auto queue = calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager())->CreateTaskQueue(
        "bench", webrtc::TaskQueueFactory::Priority::NORMAL);
    const auto batch = state.range(0);
    for (auto _ : state) {
        std::atomic<std::int64_t> left{batch};
        std::promise<void> done;
        for (std::int64_t i = 0; i < batch; ++i) {
            queue->PostTask([&] {
                if (left.fetch_sub(1) == 1)
                    done.set_value();
            });
        }
        done.get_future().wait();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_QueueRate)->Arg(10000)->Unit(benchmark::kMillisecond);

struct Engine {};
struct BenchEvent {
    Clock::time_point published;
};

// From publish to the last subscriber's handler, subscribers on the internal queue.
void BM_PublishToHandler(benchmark::State& state)
{
    calls::common::TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager()));
    {
        auto engine = std::make_shared<Engine>();
        calls::common::EventDispatcher<Engine, BenchEvent> dispatcher(engine, calls::common::TaskExecutor::getInstanceRef());
        const auto subscribers = static_cast<int>(state.range(0));
        std::atomic<int> left{0};
        std::promise<Clock::time_point>* current = nullptr;
        for (int i = 0; i < subscribers; ++i) {
            dispatcher.subscribe<BenchEvent>(calls::common::TaskThread::internal, [&](const BenchEvent&) {
                if (left.fetch_sub(1) == 1)
                    current->set_value(Clock::now());
            });
        }
        spdlog::set_level(spdlog::level::info);
        for (auto _ : state) {
            std::promise<Clock::time_point> handled;
            current = &handled;
            left = subscribers;
            const auto published = Clock::now();
            dispatcher.publish<BenchEvent>(BenchEvent{published});
            const auto done = handled.get_future().get();
            state.SetIterationTime(std::chrono::duration<double>(done - published).count());
        }
        calls::common::TaskExecutor::closeInstance();
    }
    calls::common::TaskExecutor::resetInstance();
}
BENCHMARK(BM_PublishToHandler)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMicrosecond);

class EchoClient final : public calls::WebSocketClientBase {
public:
    EchoClient(calls::metrics::EventSink& metrics, Config config)
        : WebSocketClientBase(metrics, std::move(config), 0, std::nullopt)
    {
    }
    ~EchoClient() override { stopAndJoin(); }

    void waitUp()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_up; });
    }
    void expect()
    {
        std::lock_guard lock(m_mutex);
        m_received = false;
    }
    void waitMessage()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_received; });
    }

protected:
    void onSessionUp() override
    {
        std::lock_guard lock(m_mutex);
        m_up = true;
        m_changed.notify_all();
    }
    void onMessage(std::string) override
    {
        std::lock_guard lock(m_mutex);
        m_received = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_up = false;
    bool m_received = false;
};

struct NoMetrics final : calls::metrics::EventSink {
    void addEvent(std::int32_t, std::int64_t) override {}
    void addEventWithExtra(std::int32_t, std::int64_t, std::uint64_t) override {}
};

// A text message to a TLS WebSocket echo server on 127.0.0.1 and back.
void BM_WssEchoRoundTrip(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    rudiv::test_support::TrustedTestServerIdentity identity;
    rudiv::test_support::WebSocketTestServer server(identity.serverContext());
    NoMetrics metrics;
    calls::WebSocketClientBase::Config config;
    config.idleTimeout = std::chrono::nanoseconds::max();
    EchoClient client(metrics, config);
    client.runAsync(std_utils::URL(fmt::format("wss://calls.test:{}/", server.port())), std::vector<std::string>{"127.0.0.1"});
    client.waitUp();
    const std::string payload(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        client.expect();
        client.sendAsync(payload, "'echo'");
        client.waitMessage();
    }
}
BENCHMARK(BM_WssEchoRoundTrip)->Arg(64)->Arg(16384)->Unit(benchmark::kMicrosecond);

} // namespace

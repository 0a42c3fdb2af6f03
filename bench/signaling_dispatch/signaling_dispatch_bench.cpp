// The signaling dispatcher on the calls core's queues: one command and its answer over a loopback
// TLS WebSocket, and the rate at which received notifications are parsed and handed to a handler.

#include "core/signaling/message_dispatcher.h"

#include "test_support/websocket_server.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <stdexcept>

namespace {

using calls::common::TaskExecutor;
using calls::common::TaskThread;
using namespace calls::signaling;
using rudiv::test_support::TrustedTestServerIdentity;
using rudiv::test_support::WebSocketTestServer;

class NoMetrics final : public calls::metrics::EventSink {
public:
    void addEvent(std::int32_t, std::int64_t) override {}
    void addEventWithExtra(std::int32_t, std::int64_t, std::uint64_t) override {}
};

// The executor, a dispatcher and, on demand, a client connected to a server that answers every
// command with its response.
struct Ground {
    Ground()
    {
        spdlog::set_level(spdlog::level::warn); // every message logs at info level otherwise
        TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager));
        dispatcher = std::make_unique<MessageDispatcher>(engine, TaskExecutor::getInstanceRef());
    }
    ~Ground()
    {
        dispatcher->setWebSocketClient(nullptr);
        client.reset();
        server.reset();
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
        dispatcher.reset();
    }

    void connect()
    {
        server = std::make_unique<WebSocketTestServer>(identity.serverContext(), WebSocketTestServer::Behaviour::Collect);
        server->setResponder([](const std::string& command) -> std::vector<std::string> {
            static const std::regex fields(R"re(^\{"command":"([^"]+)","sequence":(\d+))re");
            std::smatch match;
            if (!std::regex_search(command, match, fields))
                return {};
            return {R"({"type":"response","sequence":)" + match[2].str() + R"(,"response":")" + match[1].str() + R"("})"};
        });
        auto config = WebSocketClient::makeConfig(std::nullopt, std::nullopt);
        config.idleTimeout = std::chrono::nanoseconds::max();
        std::promise<void> up;
        auto upFuture = up.get_future();
        client = std::make_shared<WebSocketClient>(
            "1.0", "en", WebSocketClient::ClientDescription{"desktop", "linux", true},
            [&up, done = false](std::shared_ptr<calls::events::SignalingConnection> event) mutable {
                if (event->connected && !done) {
                    done = true;
                    up.set_value();
                }
            },
            *dispatcher, metrics, calls::FeatureConfig{}, 0, std::nullopt, config);
        dispatcher->setWebSocketClient(client);
        client->connectAsync(
            {"desktop", "wss://calls.test:" + std::to_string(server->port()) + "/ws", std::vector<std::string>{"127.0.0.1"}}, 1);
        if (upFuture.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            throw std::runtime_error("the signaling client did not connect");
    }

    std::shared_ptr<foundation::execution::ExecutionContextManager<>> manager =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(2);
    std::shared_ptr<int> engine = std::make_shared<int>(0);
    TrustedTestServerIdentity identity;
    NoMetrics metrics;
    std::unique_ptr<MessageDispatcher> dispatcher;
    std::unique_ptr<WebSocketTestServer> server;
    std::shared_ptr<WebSocketClient> client;
};

void commandRoundTrip(benchmark::State& state)
{
    Ground ground;
    ground.connect();
    for (auto _ : state) {
        auto futures = ground.dispatcher->sendAsync(HoldCommand{});
        if (!futures.answered.get())
            throw std::runtime_error("the hold command was not answered");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(commandRoundTrip)->UseRealTime();

void notificationIntake(benchmark::State& state)
{
    Ground ground;
    std::mutex mutex;
    std::condition_variable changed;
    std::int64_t handled = 0;
    ground.dispatcher->subscribe<Hungup>(
        [&](const Hungup&) {
            {
                std::lock_guard lock(mutex);
                ++handled;
            }
            changed.notify_all();
        },
        TaskThread::internal);
    const std::string text = R"({"type":"notification","stamp":1700000000000,"notification":"hungup","participantId":2002,)"
                             R"("participantType":"USER","deviceIdx":0,"peerId":{"id":5,"type":"WEB_SOCKET"},"reason":"HUNGUP"})";
    constexpr std::int64_t kBatch = 1000;
    std::int64_t sent = 0;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < kBatch; ++i)
            ground.dispatcher->handleMessage(text);
        sent += kBatch;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return handled == sent; });
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(notificationIntake)->UseRealTime();

} // namespace

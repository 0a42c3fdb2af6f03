// The link on loopback with mutual TLS: request round trips and notification throughput.
#include "rpc/client.h"
#include "rpc/server.h"
#include "test_support/pki.h"
#include "transport.h"

#include <benchmark/benchmark.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/impl/service_type.h>
#include <grpcpp/impl/codegen/server_callback_handlers.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using namespace calls::sdk;

namespace {

// A counter that one thread raises and another waits on.
class Counter {
public:
    void add(std::uint64_t value)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_value = value;
        }
        m_changed.notify_all();
    }

    void waitFor(std::uint64_t value)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_value >= value; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_value = 0;
};

struct Link {
    Link()
        : authority("Bench")
    {
        server = std::make_unique<Server>(authority.serverConfig(authority.issueServer()));
        server->subscribe(std::function<void(const LoginRequestEvent&)>([](const LoginRequestEvent&) {}));
        server->subscribe(std::function<void(const NewCallRequestEvent&)>([](const NewCallRequestEvent&) {}));
        server->start();
        client = std::make_unique<Client>(authority.clientConfig(authority.issueClient(), server->getPort()));
        client->start();
    }

    rudiv::test_support::CertificateAuthority authority;
    std::unique_ptr<Server> server;
    std::unique_ptr<Client> client;
};

Link& link()
{
    static Link instance;
    return instance;
}

// The floor: a bare gRPC unary echo with the callback API, listening and dialled as the link
// does (mutual TLS, limits), with nothing of the link around it.
constexpr const char* kEchoMethod = "/bench.Echo/Echo";

class EchoService final : public grpc::Service {
public:
    EchoService()
    {
        AddMethod(new grpc::internal::RpcServiceMethod(kEchoMethod, grpc::internal::RpcMethod::NORMAL_RPC, nullptr));
        MarkMethodRawCallback(
            0,
            new grpc::internal::CallbackUnaryHandler<grpc::ByteBuffer, grpc::ByteBuffer>(
                [](grpc::CallbackServerContext* context, const grpc::ByteBuffer* request, grpc::ByteBuffer* response) {
                    *response = *request;
                    grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
                    reactor->Finish(grpc::Status::OK);
                    return reactor;
                }));
    }
};

struct Echo {
    Echo()
        : authority("Echo")
    {
        grpc::ServerBuilder builder;
        int port = 0;
        calls::sdk::detail::configureServer(builder, authority.serverConfig(authority.issueServer()), &port);
        builder.RegisterService(&service);
        server = builder.BuildAndStart();
        channel =
            calls::sdk::detail::makeChannel(authority.clientConfig(authority.issueClient(), static_cast<std::uint16_t>(port)));
        stub = std::make_unique<grpc::GenericStub>(channel);
    }

    rudiv::test_support::CertificateAuthority authority;
    EchoService service;
    std::unique_ptr<grpc::Server> server;
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<grpc::GenericStub> stub;
};

Echo& echo()
{
    static Echo instance;
    return instance;
}

grpc::ByteBuffer echoRequest()
{
    // About the size of a login request.
    static const std::string payload(24, 'x');
    const grpc::Slice slice(payload);
    return grpc::ByteBuffer(&slice, 1);
}

void BM_BareEchoRoundTrip(benchmark::State& state)
{
    Echo& e = echo();
    const grpc::ByteBuffer request = echoRequest();
    auto answers = std::make_shared<Counter>();
    std::uint64_t sent = 0;
    for (auto _ : state) {
        auto context = std::make_shared<grpc::ClientContext>();
        auto response = std::make_shared<grpc::ByteBuffer>();
        e.stub->UnaryCall(context.get(), kEchoMethod, grpc::StubOptions(), &request, response.get(),
                          [answers, context, response, n = ++sent](const grpc::Status&) { answers->add(n); });
        answers->waitFor(sent);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BareEchoRoundTrip)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Login: the messenger's request, the service's subscriber, the answer back.
void BM_UnaryRoundTrip(benchmark::State& state)
{
    Link& l = link();
    auto answers = std::make_shared<Counter>();
    std::uint64_t sent = 0;
    for (auto _ : state) {
        l.client->login({"42", "token"}, [answers, n = ++sent](const LoginResponse&) { answers->add(n); });
        answers->waitFor(sent);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_UnaryRoundTrip)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The floor and the link's login in turns, so that both see the same load of the machine: the
// medians of each and their ratio.
void BM_LinkOverFloor(benchmark::State& state)
{
    Link& l = link();
    Echo& e = echo();
    const grpc::ByteBuffer request = echoRequest();
    auto answers = std::make_shared<Counter>();
    std::uint64_t sent = 0;
    std::vector<double> floor;
    std::vector<double> linked;
    const auto timed = [](auto&& roundTrip) {
        const auto start = std::chrono::steady_clock::now();
        roundTrip();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        floor.push_back(timed([&] {
            grpc::ClientContext context;
            grpc::ByteBuffer response;
            e.stub->UnaryCall(&context, kEchoMethod, grpc::StubOptions(), &request, &response,
                              [answers, n = ++sent](const grpc::Status&) { answers->add(n); });
            answers->waitFor(sent);
        }));
        linked.push_back(timed([&] {
            l.client->login({"42", "token"}, [answers, n = ++sent](const LoginResponse&) { answers->add(n); });
            answers->waitFor(sent);
        }));
    }
    const auto median = [](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const double floorMedian = median(floor);
    const double linkMedian = median(linked);
    state.counters["floor_us"] = floorMedian;
    state.counters["link_us"] = linkMedian;
    state.counters["ratio"] = linkMedian / floorMedian;
}
BENCHMARK(BM_LinkOverFloor)->Iterations(4000)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The status answer: the link alone, without the service's subscriber thread.
void BM_StatusRoundTrip(benchmark::State& state)
{
    Link& l = link();
    auto answers = std::make_shared<Counter>();
    std::uint64_t sent = 0;
    for (auto _ : state) {
        l.client->getStatus({}, [answers, n = ++sent](const StatusNotification&) { answers->add(n); });
        answers->waitFor(sent);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_StatusRoundTrip)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Status changes pushed by the service until the messenger has seen the last one. A subscriber
// that lags gets the newest snapshot instead of each one, so updates/s is the measure.
void BM_StatusNotificationThroughput(benchmark::State& state)
{
    Link& l = link();
    const auto updates = static_cast<std::uint32_t>(state.range(0));
    std::uint32_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Shared with the callback, which may still run after the stream is cancelled.
        auto seen = std::make_shared<Counter>();
        auto delivered = std::make_shared<std::atomic<std::uint64_t>>(0);
        const std::uint32_t base = ++round * updates * 2;
        const std::uint64_t id = l.client->subscribeToStatusStream({}, [seen, delivered](const StatusNotification& status) {
            delivered->fetch_add(1);
            if (status.speakerVolume)
                seen->add(status.speakerVolume->current);
        });
        l.server->setSpeakerVolume({0, 0, base, false});
        seen->waitFor(base);
        const std::uint64_t before = delivered->load();
        state.ResumeTiming();

        for (std::uint32_t i = 1; i <= updates; ++i)
            l.server->setSpeakerVolume({0, 0, base + i, false});
        seen->waitFor(base + updates);

        state.PauseTiming();
        state.counters["delivered"] += static_cast<double>(delivered->load() - before);
        l.client->cancelOperation(id);
        state.ResumeTiming();
    }
    state.counters["delivered"] /= static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * updates);
}
BENCHMARK(BM_StatusNotificationThroughput)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Per-call notifications are never merged: every one travels.
void BM_CallNotificationThroughput(benchmark::State& state)
{
    Link& l = link();
    const auto updates = static_cast<std::uint64_t>(state.range(0));
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string callId = "call-" + std::to_string(++round);
        StartCallToPeerArgs args;
        args.userId = "7";
        args.peerId = "8";
        auto started = std::make_shared<Counter>();
        auto requestId = std::make_shared<std::string>();
        l.client->startCallToUser(args, [started, requestId](const StartCallResponse& answer) {
            *requestId = answer.requestId.value_or("");
            started->add(1);
        });
        started->waitFor(1);
        l.server->setCallStarted(*requestId, callId, CallSessionState::MainCall);
        auto seen = std::make_shared<Counter>();
        const std::uint64_t id = l.client->subscribeToCallStream(
            {*requestId, std::nullopt},
            [seen, count = std::uint64_t{0}](const CallNotification&) mutable { seen->add(++count); });
        seen->waitFor(1);
        state.ResumeTiming();

        for (std::uint64_t i = 1; i <= updates; ++i)
            l.server->setCallMediaAvailability(std::nullopt, callId, MediaDeviceType::Camera, i);
        seen->waitFor(updates + 1);

        state.PauseTiming();
        l.server->setCallEnded(*requestId, callId, CallTerminationSide::Client);
        l.client->cancelOperation(id);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * updates));
}
BENCHMARK(BM_CallNotificationThroughput)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

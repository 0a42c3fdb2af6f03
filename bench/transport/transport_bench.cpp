// The costs on the media paths of the call's transport: one binary data-channel message from its
// bytes to its subscriber, and one captured 720p camera frame into the camera track.

#include "core/transport/binary_message_dispatcher.h"
#include "webrtc_call_support.h"

#include <circles/libyuv/copy.h>
#include <circles/logging.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace calls::transport;

std::vector<char> pack(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& write)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    write(packer);
    return {buffer.data(), buffer.data() + buffer.size()};
}

struct Dispatching {
    Dispatching()
    {
        spdlog::set_level(spdlog::level::warn);
        calls::common::TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(contexts));
        dispatcher.emplace(owner, calls::common::TaskExecutor::getInstanceRef());
        dispatcher->subscribe<SpeakerChanged>(calls::common::TaskThread::immediate,
                                              [this](const SpeakerChanged& m) { received += m.speaker; });
        dispatcher->subscribe<NetworkStatus>(calls::common::TaskThread::immediate,
                                             [this](const NetworkStatus& m) { received += int(m.compactId2score.size()); });
    }
    ~Dispatching()
    {
        dispatcher.reset();
        calls::common::TaskExecutor::closeInstance();
        calls::common::TaskExecutor::resetInstance();
    }

    std::shared_ptr<foundation::execution::ExecutionContextManager<>> contexts =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(2);
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    std::optional<MessageDispatcher> dispatcher;
    long received = 0;
};

void BM_BinaryMessage_SpeakerChanged(benchmark::State& state)
{
    Dispatching d;
    const auto bytes = pack([](auto& p) {
        p.pack(3);
        p.pack(17);
    });
    for (auto _ : state)
        d.dispatcher->handleMessage(bytes, true);
    benchmark::DoNotOptimize(d.received);
}
BENCHMARK(BM_BinaryMessage_SpeakerChanged);

// Network scores of a 50-participant call.
void BM_BinaryMessage_NetworkStatus50(benchmark::State& state)
{
    Dispatching d;
    const auto bytes = pack([](auto& p) {
        p.pack(6);
        p.pack_map(50);
        for (int i = 0; i < 50; ++i) {
            p.pack(i);
            p.pack(100 - i);
        }
    });
    for (auto _ : state)
        d.dispatcher->handleMessage(bytes, true);
    benchmark::DoNotOptimize(d.received);
}
BENCHMARK(BM_BinaryMessage_NetworkStatus50);

// A running session whose camera track is sent on the producer: the frame is wrapped (no copy) and
// handed to the track's source, which adapts it and passes it to the sender's encoder input.
void BM_SendCameraFrame_720p(benchmark::State& state)
{
    circles::initLogger({});
    circles::setLogLevel(spdlog::level::off);
    spdlog::set_level(spdlog::level::warn);
    rtc_test::RecordingEvents events;
    WebRTCClient client(events, std::chrono::milliseconds(2000));
    client.createSession(rtc_test::makeConfig(&events, nullptr));
    if (!client.runAsync("bench", calls::ParticipantKeyInternal(1, calls::signaling::IdType::USER), {}, nullptr, false, true)) {
        state.SkipWithError("the session did not start");
        return;
    }
    const auto session = client.getSession();
    session->signalingThread()->BlockingCall([&] { session->providePeer(PeerConnectionType::PRODUCER, true); });
    auto pool = circles::getDefaultMainMemoryPool();
    auto container = circles::main_mem::allocateOfFormat(*pool, circles::main_mem::ContainerType::I420, {1280, 720});
    const circles::Image image(circles::main_mem::Image(std::move(container), circles::ImageMeta{}));
    for (auto _ : state)
        client.sendCameraFrame(image);
    client.close();
}
BENCHMARK(BM_SendCameraFrame_720p)->Unit(benchmark::kMicrosecond);

} // namespace

// The conversation state's hot paths: loading a 1,000-participant "connection" record, and the key
// translation that the engine runs for every video frame and audio level.

#include "core/auth/impl_base.h"
#include "core/state/conversation_state.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

namespace {

using namespace calls;

class Owner : public ConversationState::Owner {
public:
    explicit Owner(std::uint8_t kind)
        : m_kind(kind)
        , m_factory(kind)
    {
    }
    const KeyFactory& getKeyFactory() const override { return m_factory; }
    const std::uint8_t& getCommonKeyType() const override { return m_kind; }
    void setMicrophoneEnabled(bool) override {}
    void setCameraEnabled(bool) override {}
    void setFastScreencastEnabled(bool) override {}
    void setScreencastEnabled(bool) override {}
    void requestPeerUpdate(ParticipantKeyInternal) override {}
    void eraseParticipant(const ParticipantKeyInternal&) override {}
    void sendAsync(const signaling::GetWaitingHallCommand&, Callbacks<signaling::GetWaitingHallCommand>) override {}
    void sendAsync(const signaling::GetParticipantListChunk&, Callbacks<signaling::GetParticipantListChunk>) override {}
    void sendAsync(const signaling::GetRoomsCommand&, Callbacks<signaling::GetRoomsCommand>) override {}
    void sendAsync(const signaling::ChangeMediaSettingsCommand&, Callbacks<signaling::ChangeMediaSettingsCommand>) override {}
    void sendAsync(const signaling::ChangeParticipantStateCommand&, Callbacks<signaling::ChangeParticipantStateCommand>) override
    {
    }
    void sendAsync(const signaling::GetParticipants&, Callbacks<signaling::GetParticipants>) override {}

private:
    std::uint8_t m_kind;
    KeyFactory m_factory;
};

constexpr std::int64_t kSelf = 1;

signaling::Connection connectionWith(int participants)
{
    signaling::Connection message;
    message.stamp = 1700000000000000000;
    message.conversation.id = "conv-bench";
    message.conversation.topology = signaling::Topology::SERVER;
    message.conversation.participants.emplace();
    for (int i = 0; i < participants; ++i) {
        signaling::Participant p;
        p.id = i == 0 ? kSelf : 1000 + i;
        p.idType = signaling::IdType::USER;
        p.state = signaling::ParticipantCallState::ACCEPTED;
        p.mediaSettings.isAudioEnabled = true;
        p.mediaSettings.isVideoEnabled = i % 2 == 0;
        p.externalId = signaling::ExternalId{"ext-" + std::to_string(i), signaling::ExternalType::RURUD};
        p.sessionState = signaling::ParticipantSessionState{true};
        message.conversation.participants->push_back(std::move(p));
    }
    return message;
}

struct World {
    explicit World(std::uint8_t kind)
        : owner(kind)
    {
        state.init("conv-bench", ParticipantKeyInternal(kSelf, signaling::IdType::USER), 1, std::nullopt, true, false, false,
                   false);
    }
    std::shared_ptr<ImplBase> engine = std::make_shared<ImplBase>();
    EventDispatcher dispatcher{engine, common::TaskExecutor::getInstanceRef()};
    metrics::Manager hub;
    Owner owner;
    ConversationState state{owner, dispatcher, hub};
};

void quiet() { spdlog::set_level(spdlog::level::off); }

void applyConnection(benchmark::State& bench)
{
    quiet();
    const auto message = connectionWith(static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        bench.PauseTiming();
        auto world = std::make_unique<World>(0);
        bench.ResumeTiming();
        world->state.update(message);
        benchmark::DoNotOptimize(world->state.participantCount());
        bench.PauseTiming();
        world.reset();
        bench.ResumeTiming();
    }
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}

void translateFrameKeys(benchmark::State& bench)
{
    quiet();
    World world(static_cast<std::uint8_t>(bench.range(0)));
    world.state.update(connectionWith(1000));
    const VideoStreamKeyInternal camera(ParticipantKeyInternal(1500, signaling::IdType::USER), VideoStreamType::CAMERA);
    const AudioStreamKeyInternal audio(ParticipantKeyInternal(1700, signaling::IdType::USER), AudioStreamType::MICROPHONE);
    for (auto _ : bench) {
        const auto common = world.state.toCommonKey(camera);
        benchmark::DoNotOptimize(world.state.toInternalKey(common));
        benchmark::DoNotOptimize(world.state.toCommonKey(audio));
    }
    bench.SetItemsProcessed(bench.iterations());
}

} // namespace

BENCHMARK(applyConnection)->Arg(1000)->Unit(benchmark::kMillisecond);
// Key kinds: 0 internal, 1 external, 2 Rurud.
BENCHMARK(translateFrameKeys)->Arg(0)->Arg(1)->Arg(2);

#include "core/engine/core_env.h"

#include "calls/codecs/codec_factories_builder.h"
#include "circles/main_mem/main_memory_pool.h"

#include <spdlog/spdlog.h>

namespace calls {

template class SessionEngine<CoreEnv>;

namespace {

// The media library's codec builder as the transport session takes its factories.
class CoreVideoCodecs final : public ConfigurableVideoCodecs {
public:
    CoreVideoCodecs(std::unique_ptr<codecs::CodecFactoriesBuilder> builder, std::weak_ptr<metrics::Manager> metrics)
        : m_builder(std::move(builder))
        , m_metrics(std::move(metrics))
    {
    }

    bool init(codecs::CodecFactoriesConfig&& config, codecs::DecoderFactoriesConfig&& decoders) override
    {
        return m_builder->init(std::move(config), std::move(decoders));
    }
    std::unique_ptr<webrtc::VideoEncoderFactory> createVideoEncoderFactory() override
    {
        codecs::CodecFactoryDependencies dependencies;
        dependencies.metricsManager = m_metrics;
        return m_builder->createEncoderFactory(std::move(dependencies));
    }
    std::unique_ptr<webrtc::VideoDecoderFactory> createVideoDecoderFactory() override
    {
        return m_builder->createDecoderFactory(m_metrics);
    }

private:
    std::unique_ptr<codecs::CodecFactoriesBuilder> m_builder;
    std::weak_ptr<metrics::Manager> m_metrics;
};

} // namespace

std::shared_ptr<ConfigurableVideoCodecs> makeCoreVideoCodecs(const std::shared_ptr<circles::MainMemoryPool>& memoryPool,
                                                             std::weak_ptr<metrics::Manager> metrics)
{
    circles::WPtr<circles::MainMemoryPool> pool = memoryPool;
    return std::make_shared<CoreVideoCodecs>(codecs::createCodecFactoriesBuilder(std::move(pool)), std::move(metrics));
}

// The conversation parameters that come with an incoming call or a fast start are not read yet:
// an incoming call asks the server for them, a fast start fails as one with unreadable parameters.
bool CoreApiServices::decode(const EncodedConversationParams&, api::dozova::ConversationParams&, std::string&) { return false; }

std::optional<api::dozova::ConversationParams> CoreEnv::readConversationParams(std::string_view)
{
    spdlog::warn("Conversation parameters in text form are not read by this calls core");
    return std::nullopt;
}

CoreEnv::Encoded CoreEnv::encodeConversationParams(const api::dozova::ConversationParams&) { return {}; }

std::unique_ptr<webrtc::IceCandidateInterface> CoreEnv::toIceCandidate(const signaling::IceCandidate& record,
                                                                       std::string_view context)
{
    webrtc::SdpParseError error;
    std::unique_ptr<webrtc::IceCandidateInterface> candidate(
        webrtc::CreateIceCandidate(record.sdpMid, record.sdpMLineIndex, record.candidate, &error));
    if (!candidate)
        spdlog::error("On {} ICE candidate: {} at line '{}'", context, error.description, error.line);
    return candidate;
}

} // namespace calls

namespace calls {

// The transport has no video constraints or network thresholds to take yet.
void CoreWebRTCClient::applySettingsUpdate(const signaling::SettingsUpdate&)
{
    spdlog::info("Settings update received; the transport keeps its settings");
}

} // namespace calls

#include "calls/codecs/codec_factories_builder.h"

#include "calls/codecs/ffmpeg/codec_manager.h"
#include "calls/codecs/ffmpeg/ffmpeg_factory.h"
#include "calls/codecs/software_factories.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace calls::codecs {
namespace {

class CodecFactoryBuilderFFmpeg final : public CodecFactoriesBuilder {
public:
    explicit CodecFactoryBuilderFFmpeg(circles::WPtr<circles::MainMemoryPool>&& memoryPool)
        : m_memoryPool(std::move(memoryPool))
    {
    }

    bool init(CodecFactoriesConfig&& config, DecoderFactoriesConfig&& decoderConfig) override
    {
        if (config.provider == CodecProvider::Native) {
            return false;
        }
        ffmpeg::CodecManagerConfig managerConfig(BackendPriorityMap(config.priorities), config.preferHwFrames.value_or(0),
                                                 std::string(config.options));
        const std::lock_guard lock(m_lock);
        if (!m_codecManager || !(m_codecManager->config() == managerConfig)) {
            m_codecManager = std::make_shared<ffmpeg::CodecManager>(std::move(managerConfig));
        }
        m_config = std::move(config);
        m_decoderConfig = std::move(decoderConfig);
        return true;
    }

    std::unique_ptr<webrtc::VideoDecoderFactory> createDecoderFactory(metrics::ManagerWPtr metricsManager) override
    {
        const std::lock_guard lock(m_lock);
        return std::make_unique<SupportedFormatsFilter<internal::VideoDecoderFactory>>(m_decoderConfig.supportedCodecs,
                                                                                       std::move(metricsManager));
    }

    std::unique_ptr<webrtc::VideoEncoderFactory> createEncoderFactory(CodecFactoryDependencies&& dependencies) override
    {
        // A mutex rather than a spin lock: the hardware factory's first format walk (discovery
        // included) runs under it.
        const std::lock_guard lock(m_lock);
        switch (m_config.provider) {
        case CodecProvider::Default:
            if (m_config.encoderOptions.simulcastSoftware) {
                return std::make_unique<SupportedFormatsFilter<internal::SimulcastVideoEncoderFactory>>(
                    m_config.supportedCodecs, circles::WPtr<circles::MainMemoryPool>(m_memoryPool), std::move(dependencies));
            }
            return std::make_unique<SupportedFormatsFilter<internal::VideoEncoderFactory>>(
                m_config.supportedCodecs, std::move(dependencies), m_config.encoderOptions.simulcastSoftware);
        case CodecProvider::Hardware:
            return std::make_unique<SupportedFormatsFilter<ffmpeg::VideoEncoderFactory>>(
                m_config.supportedCodecs, m_codecManager, circles::WPtr<circles::MainMemoryPool>(m_memoryPool),
                std::move(dependencies), m_config.encoderOptions, m_config.softwareFallback);
        case CodecProvider::Native:
            break;
        }
        return nullptr;
    }

    std::shared_ptr<ffmpeg::CodecManager> codecManager() override
    {
        const std::lock_guard lock(m_lock);
        return m_codecManager;
    }

private:
    circles::WPtr<circles::MainMemoryPool> m_memoryPool;
    std::mutex m_lock;
    CodecFactoriesConfig m_config;
    DecoderFactoriesConfig m_decoderConfig;
    std::shared_ptr<ffmpeg::CodecManager> m_codecManager;
};

} // namespace

std::unique_ptr<CodecFactoriesBuilder> createCodecFactoriesBuilder(circles::WPtr<circles::MainMemoryPool>&& memoryPool)
{
    return std::make_unique<CodecFactoryBuilderFFmpeg>(std::move(memoryPool));
}

} // namespace calls::codecs

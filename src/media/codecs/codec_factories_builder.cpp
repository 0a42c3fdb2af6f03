#include "calls/codecs/codec_factories_builder.h"

#include "calls/codecs/software_factories.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace calls::codecs {
namespace {

// A mutex rather than a spin lock: factories (and their first format walks) are built under it.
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
        const std::lock_guard lock(m_lock);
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
        const std::lock_guard lock(m_lock);
        switch (m_config.provider) {
        case CodecProvider::Default:
        case CodecProvider::Hardware:
            return std::make_unique<SupportedFormatsFilter<internal::VideoEncoderFactory>>(
                m_config.supportedCodecs, std::move(dependencies), m_config.encoderOptions.simulcastSoftware);
        case CodecProvider::Native:
            break;
        }
        return nullptr;
    }

private:
    circles::WPtr<circles::MainMemoryPool> m_memoryPool;
    std::mutex m_lock;
    CodecFactoriesConfig m_config;
    DecoderFactoriesConfig m_decoderConfig;
};

} // namespace

std::unique_ptr<CodecFactoriesBuilder> createCodecFactoriesBuilder(circles::WPtr<circles::MainMemoryPool>&& memoryPool)
{
    return std::make_unique<CodecFactoryBuilderFFmpeg>(std::move(memoryPool));
}

} // namespace calls::codecs

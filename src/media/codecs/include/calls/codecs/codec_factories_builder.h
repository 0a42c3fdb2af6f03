#pragma once

// The one place the calls core gets its video encoder and decoder factories from.

#include "calls/codecs/codec_factory_dependencies.h"
#include "calls/codecs/codec_types.h"

#include <circles/types.h>

#include <api/video_codecs/video_decoder_factory.h>
#include <api/video_codecs/video_encoder_factory.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace circles {
class MainMemoryPool;
}

namespace calls::codecs::ffmpeg {
class CodecManager;
}

namespace calls::codecs {

struct CodecFactoriesConfig {
    // Codec names ("VP8", "VP9", "H264") the encoder factory may offer, compared exactly; empty
    // offers everything.
    std::vector<std::string> supportedCodecs;
    CodecProvider provider = CodecProvider::Default;
    BackendPriorityMap priorities;
    std::optional<std::int32_t> preferHwFrames;
    std::string options;
    EncoderOptions encoderOptions;
    bool softwareFallback = true;
};

struct DecoderFactoriesConfig {
    std::vector<std::string> supportedCodecs;
    bool nativeCodecs = false;
};

// Configured by every transport initialisation, asked for factories by the media engine set-up and
// the WebRTC session; any thread. Before the first init it gives the plain software factories.
class CodecFactoriesBuilder {
public:
    virtual ~CodecFactoriesBuilder() = default;
    // False (and nothing changed) for a configuration it refuses: the Native provider.
    virtual bool init(CodecFactoriesConfig&& config, DecoderFactoriesConfig&& decoderConfig) = 0;
    // Never null: WebRTC's software decoders.
    virtual std::unique_ptr<webrtc::VideoDecoderFactory> createDecoderFactory(metrics::ManagerWPtr metricsManager) = 0;
    // Null when the configured provider offers no encoders.
    virtual std::unique_ptr<webrtc::VideoEncoderFactory> createEncoderFactory(CodecFactoryDependencies&& dependencies) = 0;
    // The FFmpeg codec manager of the current configuration; kept while init brings an equal one.
    virtual std::shared_ptr<ffmpeg::CodecManager> codecManager() = 0;
};

std::unique_ptr<CodecFactoriesBuilder> createCodecFactoriesBuilder(circles::WPtr<circles::MainMemoryPool>&& memoryPool);

// A codec factory whose offered formats are narrowed to the configured codec names (byte for byte).
template <typename T>
class SupportedFormatsFilter : public T {
public:
    template <typename... Args>
    explicit SupportedFormatsFilter(std::vector<std::string> supportedCodecs, Args&&... args)
        : T(std::forward<Args>(args)...)
        , m_supportedCodecs(std::move(supportedCodecs))
    {
    }

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override
    {
        auto formats = T::GetSupportedFormats();
        if (m_supportedCodecs.empty()) {
            return formats;
        }
        std::erase_if(formats, [this](const webrtc::SdpVideoFormat& format) {
            return std::find(m_supportedCodecs.begin(), m_supportedCodecs.end(), format.name) == m_supportedCodecs.end();
        });
        return formats;
    }

private:
    std::vector<std::string> m_supportedCodecs;
};

} // namespace calls::codecs

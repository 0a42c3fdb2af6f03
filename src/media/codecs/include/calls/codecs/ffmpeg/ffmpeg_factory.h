#pragma once

#include "calls/codecs/codec_factory_dependencies.h"
#include "calls/codecs/ffmpeg/codec_manager.h"

#include <circles/types.h>

#include <api/video_codecs/video_encoder_factory.h>

#include <memory>
#include <mutex>
#include <vector>

namespace circles {
class MainMemoryPool;
}

namespace calls::codecs::ffmpeg {

// The H.264 and VP9 formats of the FFmpeg hardware encoders the codec manager found usable, and
// their encoders, each measured by its proxy under the name "ffenc".
class FFmpegFactory : public webrtc::VideoEncoderFactory {
public:
    FFmpegFactory(const std::shared_ptr<CodecManager>& manager, CodecType codecType, bool simulcast,
                  circles::WPtr<circles::MainMemoryPool>&& memoryPool, metrics::ManagerWPtr&& metricsManager,
                  std::weak_ptr<VideoEncoderUsageObserverFactory>&& usageObserverFactory);

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override;
    CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                   absl::optional<std::string> scalabilityMode) const override;
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override;
    std::unique_ptr<EncoderSelectorInterface> GetEncoderSelector() const override { return nullptr; }

    std::vector<webrtc::SdpVideoFormat> getCodecFormats(const AVCodec* codec) const;
    bool simulcast() const { return m_simulcast; }

private:
    void collectFormats() const;

    CodecType m_codecType;
    bool m_simulcast;
    std::weak_ptr<CodecManager> m_codecManager;
    mutable std::vector<webrtc::SdpVideoFormat> m_formats;
    circles::WPtr<circles::MainMemoryPool> m_memoryPool;
    metrics::ManagerWPtr m_metricsManager;
    std::weak_ptr<VideoEncoderUsageObserverFactory> m_usageObserverFactory;
};

// What WebRTC gets for the Hardware provider: the hardware formats merged with the software ones,
// and hardware encoders behind WebRTC's software fallback.
class VideoEncoderFactory : public webrtc::VideoEncoderFactory {
public:
    VideoEncoderFactory(std::shared_ptr<CodecManager> manager, circles::WPtr<circles::MainMemoryPool>&& memoryPool,
                        CodecFactoryDependencies&& dependencies, const EncoderOptions& options, bool softwareFallback);
    ~VideoEncoderFactory() override;

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override;
    CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                   absl::optional<std::string> scalabilityMode) const override;
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override;
    std::unique_ptr<EncoderSelectorInterface> GetEncoderSelector() const override;

private:
    void initFormats();

    // Keeps the manager of this factory's configuration after the builder moves on to another.
    std::shared_ptr<CodecManager> m_codecManager;
    circles::WPtr<circles::MainMemoryPool> m_memoryPool;
    mutable std::mutex m_mutex;
    std::vector<webrtc::SdpVideoFormat> m_formats;
    std::weak_ptr<CodecAdaptation> m_codecAdaptation;
    std::unique_ptr<webrtc::VideoEncoderFactory> m_softwareFactory;
    webrtc::VideoEncoderFactory* m_fallbackFactory = nullptr;
    FFmpegFactory m_ffmpegFactory;
};

} // namespace calls::codecs::ffmpeg

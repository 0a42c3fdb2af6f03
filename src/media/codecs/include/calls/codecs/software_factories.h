#pragma once

#include "calls/codecs/codec_factory_dependencies.h"

#include <circles/types.h>

#include <api/field_trials_view.h>
#include <api/video_codecs/video_decoder_factory.h>
#include <api/video_codecs/video_encoder_factory.h>

namespace circles {
class MainMemoryPool;
}

namespace calls::codecs {

// WebRTC's decoder template over OpenH264, libvpx VP8 and VP9, matching formats with IsSameCodec so
// that an H.264 level or VP9 profile parameter the list does not name still finds its decoder.
// AV1 is left out: this WebRTC build has no dav1d.
class VideoDecoderFactoryTemplate : public webrtc::VideoDecoderFactory {
public:
    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override;
    std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(const webrtc::SdpVideoFormat& format) override;

    static bool IsFormatInList(const webrtc::SdpVideoFormat& format, const std::vector<webrtc::SdpVideoFormat>& list);
};

namespace internal {

// The decoders WebRTC gets: software, each measured by its proxy.
class VideoDecoderFactory : public webrtc::VideoDecoderFactory {
public:
    explicit VideoDecoderFactory(metrics::ManagerWPtr metricsManager);

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override;
    std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(const webrtc::SdpVideoFormat& format) override;

private:
    std::unique_ptr<VideoDecoderFactoryTemplate> m_factory;
    metrics::ManagerWPtr m_metricsManager;
};

// WebRTC's software encoders (OpenH264, libvpx VP8 and VP9), each measured by its proxy under the
// name "webrtc"; the format list is fixed at construction.
class VideoEncoderFactory : public webrtc::VideoEncoderFactory {
public:
    VideoEncoderFactory(CodecFactoryDependencies&& dependencies, const bool& addH264Level52Formats);
    ~VideoEncoderFactory() override;

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override;
    CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                   absl::optional<std::string> scalabilityMode) const override;
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override;
    std::unique_ptr<EncoderSelectorInterface> GetEncoderSelector() const override;

private:
    std::weak_ptr<CodecAdaptation> m_codecAdaptation;
    std::unique_ptr<webrtc::VideoEncoderFactory> m_factory;
    std::vector<webrtc::SdpVideoFormat> m_formats;
    metrics::ManagerWPtr m_metricsManager;
    std::weak_ptr<VideoEncoderUsageObserverFactory> m_usageObserverFactory;
    bool m_addH264Level52Formats;
};

// Lets the codec adaptation see the offered and current encoders and propose another one.
class VideoEncoderSelector : public webrtc::VideoEncoderFactory::EncoderSelectorInterface {
public:
    VideoEncoderSelector(std::weak_ptr<CodecAdaptation> adaptation, const std::vector<webrtc::SdpVideoFormat>& supported);

    void OnCurrentEncoder(const webrtc::SdpVideoFormat& format) override;
    absl::optional<webrtc::SdpVideoFormat> OnAvailableBitrate(const webrtc::DataRate& rate) override;
    absl::optional<webrtc::SdpVideoFormat> OnResolutionChange(const webrtc::RenderResolution& resolution) override;
    absl::optional<webrtc::SdpVideoFormat> OnEncoderBroken() override;

private:
    absl::optional<webrtc::SdpVideoFormat> preferred() const;

    std::weak_ptr<CodecAdaptation> m_adaptation;
};

// Software simulcast: VP9 goes through a simulcast adapter whose layers come from the embedded
// software factory; every other codec is the embedded factory's.
class SimulcastVideoEncoderFactory : public webrtc::VideoEncoderFactory {
public:
    SimulcastVideoEncoderFactory(circles::WPtr<circles::MainMemoryPool>&& memoryPool, CodecFactoryDependencies&& dependencies);

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override;
    CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                   absl::optional<std::string> scalabilityMode) const override;
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override;
    std::unique_ptr<EncoderSelectorInterface> GetEncoderSelector() const override;

    internal::VideoEncoderFactory& internalFactory() { return m_internalFactory; }

private:
    internal::VideoEncoderFactory m_internalFactory;
    circles::WPtr<circles::MainMemoryPool> m_memoryPool;
};

// The one view every simulcast adapter reads its encoder-information override from.
const webrtc::FieldTrialsView& getSimulcastAdapterFieldTrials();

} // namespace internal

struct SoftwareEncoderFactories {
    std::unique_ptr<webrtc::VideoEncoderFactory> factory;
    // The plain factory that does the encoding inside `factory`.
    internal::VideoEncoderFactory* plain = nullptr;
};

// The software side of the hardware factory; none when not enabled.
SoftwareEncoderFactories createSoftwareEncoderFactory(circles::WPtr<circles::MainMemoryPool> memoryPool,
                                                      CodecFactoryDependencies&& dependencies, const EncoderOptions& options,
                                                      bool enabled);

} // namespace calls::codecs

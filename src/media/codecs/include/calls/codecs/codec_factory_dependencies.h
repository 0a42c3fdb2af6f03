#pragma once

#include <api/video_codecs/sdp_video_format.h>
#include <api/video_codecs/video_codec.h>
#include <api/video_codecs/video_decoder.h>
#include <api/video_codecs/video_encoder.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace calls::metrics {
class Manager;
using ManagerWPtr = std::weak_ptr<Manager>;
} // namespace calls::metrics

namespace calls::codecs {

using EncoderPtr = std::unique_ptr<webrtc::VideoEncoder>;
using DecoderPtr = std::unique_ptr<webrtc::VideoDecoder>;

// Read by each encoder factory once, when it is made.
struct EncoderOptions {
    bool simulcastSoftware = false;
    bool simulcastHardware = false;
};

// Tells WebRTC's encoder switching which encoder to prefer (the video adaptation).
class CodecAdaptation {
public:
    virtual void setSupportedEncoders(const std::vector<webrtc::SdpVideoFormat>& formats) = 0;
    virtual std::optional<webrtc::SdpVideoFormat> getPreferredEncoder() = 0;
    virtual void setCurrentEncoder(const webrtc::SdpVideoFormat& format) = 0;

protected:
    ~CodecAdaptation() = default;
};

class VideoEncoderUsageObserver {
public:
    virtual ~VideoEncoderUsageObserver() = default;
    virtual void onInitEncode(const webrtc::VideoCodec* settings) = 0;
    virtual void onRelease(const webrtc::VideoEncoder::EncoderInfo& info) = 0;
};
using VideoEncoderUsageObserverUPtr = std::unique_ptr<VideoEncoderUsageObserver>;

class VideoEncoderUsageObserverFactory {
public:
    virtual ~VideoEncoderUsageObserverFactory() = default;
    virtual VideoEncoderUsageObserverUPtr create(std::string_view encoderName) = 0;
};

// What the calls core lends each encoder factory; a collaborator that is gone is done without.
struct CodecFactoryDependencies {
    std::weak_ptr<CodecAdaptation> codecAdaptation;
    metrics::ManagerWPtr metricsManager;
    std::weak_ptr<VideoEncoderUsageObserverFactory> usageObserverFactory;
};

} // namespace calls::codecs

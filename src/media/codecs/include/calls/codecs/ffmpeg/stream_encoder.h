#pragma once

#include "calls/codecs/ffmpeg/codec_manager.h"
#include "calls/codecs/ffmpeg/stream_encoder_utils.h"

#include <circles/main_mem/main_memory_container.h>
#include <circles/types.h>

#include <api/video/encoded_image.h>
#include <api/video/video_frame.h>
#include <api/video_codecs/video_codec.h>
#include <api/video_codecs/video_encoder.h>
#include <common_video/h264/h264_bitstream_parser.h>
#include <modules/video_coding/codecs/h264/include/h264_globals.h>

#include <optional>
#include <string>
#include <variant>

namespace circles {
class MainMemoryPool;
}

namespace calls::codecs::ffmpeg {

// The result of an encoder step: `result` 0 success, 1 (RECOVERABLE_ERROR) this back end failed and
// another may work, anything else a failure that keeps the back end; `code` the WebRTC code.
struct EncoderOpResult {
    enum Result : std::int32_t { SUCCESS = 0, RECOVERABLE_ERROR = 1, FAILURE = 2 };
    std::int32_t result = SUCCESS;
    std::int32_t code = 0;
    friend bool operator==(const EncoderOpResult&, const EncoderOpResult&) = default;
};

struct EncoderState {
    const webrtc::VideoCodec* codec = nullptr;
    const CodecContext* codecContext = nullptr;
    const AVCodec* encoder = nullptr;
    const AVCodecHWConfig* hwConfig = nullptr;
    AVBufferRefPtr hwDeviceContext;
    webrtc::EncodedImageCallback* callback = nullptr;
};

struct VideoFrameAlignmentReqs {
    std::int32_t stride = 1;
    std::int32_t height = 1;
};

// WebRTC's encoded image over an FFmpeg packet, which it owns: no copy of the encoded data.
class EncodedImageBuffer : public webrtc::EncodedImageBufferInterface {
public:
    explicit EncodedImageBuffer(PacketPtr packet)
        : m_packet(std::move(packet))
    {
    }
    const std::uint8_t* data() const override { return m_packet->data; }
    std::uint8_t* data() override { return m_packet->data; }
    std::size_t size() const override { return static_cast<std::size_t>(m_packet->size); }

private:
    PacketPtr m_packet;
};

// Frames handed to FFmpeg without a copy: each plane holds a reference to the WebRTC buffer.
FramePtr wrapFrameBuffer(const webrtc::PlanarYuv8Buffer* src, const VideoFrameAlignmentReqs& reqs);
FramePtr wrapFrameBuffer(const webrtc::NV12BufferInterface* src, const VideoFrameAlignmentReqs& reqs);
// The same for pool containers: each plane keeps the container's memory alive.
FramePtr wrapI420Container(const circles::main_mem::I420Container& container, int strideAlignment);
FramePtr wrapNV12Container(const circles::main_mem::NV12Container& container, int strideAlignment);

// Encodes one video stream with one FFmpeg encoder (hardware or software); every packet reaches
// the callback as an encoded image. One thread at a time.
class StreamEncoder {
public:
    using StreamId = std::int32_t;
    using OpResult = EncoderOpResult;

    struct H264Params {
        std::optional<webrtc::H264PacketizationMode> packetizationMode;
        std::optional<webrtc::H264ProfileLevelId> profileLevelId;
    };
    struct VP9Params {
        std::optional<webrtc::VP9Profile> profile;
    };
    struct AVOptionsResult {
        AVDictionaryPtr options;
        bool valid = true;
    };
    struct PreparedFrames {
        FramePtr software;
        FramePtr hardware;
    };

    StreamEncoder(StreamId streamId, EncoderState state, circles::WPtr<circles::MainMemoryPool> pool);
    virtual ~StreamEncoder();
    StreamEncoder(const StreamEncoder&) = delete;
    StreamEncoder& operator=(const StreamEncoder&) = delete;

    virtual OpResult init(const BitrateParams& params);
    // A null frame drains the encoder.
    virtual OpResult encode(const webrtc::VideoFrame* frame);
    virtual void setRates(const BitrateParams& params);

    // From the codec settings.
    OpResult init();
    void setRates(const webrtc::VideoEncoder::RateControlParameters& parameters);
    // 0 nothing open; 1 drained and reset; 2 drained only (the encoder takes no more frames).
    int flush();
    OpResult release();
    void setSendingState(bool sending);
    bool isSending() const { return m_sending; }
    void requestKeyFrame() { m_keyFrameRequested = true; }
    void setCallback(webrtc::EncodedImageCallback* callback) { m_state.callback = callback; }

    const std::string& implementationName() const { return m_name; }
    int requiredAlignment() const { return std::max(m_alignment.stride, m_alignment.height); }
    HwVendor hwVendor() const;
    bool isHardwareAccelerated() const;
    bool isQpTrusted() const;
    std::pair<std::int32_t, std::int32_t> resolution() const;
    std::optional<webrtc::VideoFrameBuffer::Type> inputBufferType() const;

    static int normalizeKeyFrameInterval(HwVendor vendor, int interval);

protected:
    AVCodecContext* codecContext() const { return m_codecContext.get(); }
    const EncoderState& state() const { return m_state; }

private:
    bool initPixFormat();
    bool initHwContext();
    bool initCodecSpecificOptions();
    AVOptionsResult getVendorOptions() const;
    AVOptionsResult getVendorOptionsForVA() const;
    AVOptionsResult getVendorOptionsForQSV() const;
    AVOptionsResult getVendorOptionsForNV() const;
    AVOptionsResult getVendorOptionsForAMF() const;
    void logCodecContext(const char* stage, const char* kind) const;
    OpResult fail();

    PreparedFrames prepareFrames(const webrtc::VideoFrame& frame);
    void mark(AVFrame& frame);
    FramePtr allocateSoftwareFrame(const webrtc::VideoFrame& frame);
    FramePtr convertSwFrame(const webrtc::VideoFrame& frame, AVPixelFormat required);
    FramePtr allocateHardwareFrame(const webrtc::VideoFrame& frame);
    void sendEncoded(PacketPtr packet);
    webrtc::CodecSpecificInfo makeCodecSpecificInfo(const PacketPtr& packet);

    std::shared_ptr<circles::MainMemoryPool> m_memoryPool;
    AVCodecContextPtr m_codecContext;
    StreamId m_streamId;
    EncoderState m_state;
    std::string m_name = "ffenc.unknown";
    std::optional<webrtc::ColorSpace> m_colorSpace;
    webrtc::EncodedImage m_encodedImage;
    webrtc::H264BitstreamParser m_h264Parser;
    std::variant<std::monostate, H264Params, VP9Params> m_codecParams;
    std::uint32_t m_frameCount = 0;
    VideoFrameAlignmentReqs m_alignment;
    bool m_useDeviceContext = false;
    bool m_useFramesContext = false;
    bool m_sending = true;
    bool m_keyFrameRequested = true;
};

} // namespace calls::codecs::ffmpeg

#pragma once

#include "calls/codecs/ffmpeg/stream_encoder.h"

#include <api/video_codecs/video_encoder.h>

#include <memory>
#include <optional>

namespace calls::codecs::ffmpeg {

// The stream encoder for a back end: the plain one, or one steered by a bitrate controller.
std::unique_ptr<StreamEncoder> createStreamEncoder(StreamEncoder::StreamId streamId, EncoderState state,
                                                   circles::WPtr<circles::MainMemoryPool> pool);

// WebRTC's encoder for one H.264 or VP9 stream over FFmpeg hardware back ends. A back end that fails
// is blocked and the next one tried within the same call; with none left it answers
// WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE so that WebRTC's fallback wrapper switches to software.
// One sequence at a time, no locks.
class Encoder : public webrtc::VideoEncoder {
public:
    using OpResult = EncoderOpResult;
    using Result = EncoderOpResult::Result;
    enum class State : std::int32_t { Uninitialized = 0, Ready = 1, Releasing = 2, Encoding = 3, BackendFailed = 4 };

    Encoder(CodecContext&& context, circles::WPtr<circles::MainMemoryPool> pool);
    ~Encoder() override;

    int InitEncode(const webrtc::VideoCodec* codecSettings, const webrtc::VideoEncoder::Settings& settings) override;
    std::int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override;
    std::int32_t Release() override;
    std::int32_t Encode(const webrtc::VideoFrame& frame, const std::vector<webrtc::VideoFrameType>* frameTypes) override;
    void SetRates(const RateControlParameters& parameters) override;
    EncoderInfo GetEncoderInfo() const override;

    const CodecContext& context() const { return m_context; }

private:
    OpResult initialize();
    std::int32_t process(State target);
    void blockBackend(const CodecBackend& backend);
    void reportError();

    circles::WPtr<circles::MainMemoryPool> m_memoryPool;
    CodecContext m_context;
    std::optional<CodecBackend> m_backend;
    State m_state = State::Uninitialized;
    webrtc::VideoCodec m_codecSettings{};
    RateControlParameters m_rates;
    std::unique_ptr<StreamEncoder> m_encoder;
    const webrtc::VideoFrame* m_pendingFrame = nullptr;
    bool m_initialized = false;
    bool m_errorReported = false;
    webrtc::EncodedImageCallback* m_callback = nullptr;
};

} // namespace calls::codecs::ffmpeg

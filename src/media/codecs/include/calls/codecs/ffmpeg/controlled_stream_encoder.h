#pragma once

#include "calls/codecs/ffmpeg/bitrate_controllers.h"
#include "calls/codecs/ffmpeg/stream_encoder.h"

namespace calls::codecs::ffmpeg {

class StreamEncoderControlledBase : public StreamEncoder {
public:
    using StreamEncoder::StreamEncoder;
};

// Rates pass a controller first, which may ask for the encoder to be initialised again.
class StreamEncoderControlledRates : public StreamEncoderControlledBase {
public:
    StreamEncoderControlledRates(StreamId streamId, EncoderState state, std::unique_ptr<StreamBitrateController> controller,
                                 circles::WPtr<circles::MainMemoryPool> pool);

    OpResult init(const BitrateParams& params) override;
    void setRates(const BitrateParams& params) override;
    using StreamEncoder::init;
    using StreamEncoder::setRates;

private:
    std::unique_ptr<StreamBitrateController> m_controller;
};

// The same with a controller that also sees every frame and may release deferred changes there.
class StreamEncoderControlledRatesFrames : public StreamEncoderControlledBase {
public:
    StreamEncoderControlledRatesFrames(StreamId streamId, EncoderState state,
                                       std::unique_ptr<StreamFramesBitrateController> controller,
                                       circles::WPtr<circles::MainMemoryPool> pool);

    OpResult init(const BitrateParams& params) override;
    OpResult encode(const webrtc::VideoFrame* frame) override;
    void setRates(const BitrateParams& params) override;
    using StreamEncoder::init;
    using StreamEncoder::setRates;

private:
    std::unique_ptr<StreamFramesBitrateController> m_controller;
};

} // namespace calls::codecs::ffmpeg

#pragma once

// One endpoint of an audio call inside a test process: its own started threads and a peer
// connection factory that stays on 127.0.0.1 and names Opus explicitly (the package's built-in
// audio codec factories lack it).

#include <api/peer_connection_interface.h>
#include <api/scoped_refptr.h>
#include <api/video_codecs/video_decoder_factory.h>
#include <api/video_codecs/video_encoder_factory.h>
#include <modules/audio_device/include/audio_device.h>
#include <rtc_base/thread.h>

#include <memory>
#include <string>

namespace rudiv::test_support {

struct PeerThreads {
    explicit PeerThreads(const std::string& name);

    std::unique_ptr<rtc::Thread> network;
    std::unique_ptr<rtc::Thread> worker;
    std::unique_ptr<rtc::Thread> signaling;
};

// Null when WebRTC cannot make it. Release everything made from the factory, then the factory, then
// the threads. Without video factories the calls carry no video.
rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface>
createLoopbackAudioFactory(PeerThreads& threads, rtc::scoped_refptr<webrtc::AudioDeviceModule> audioDevice,
                           std::unique_ptr<webrtc::VideoEncoderFactory> videoEncoders = nullptr,
                           std::unique_ptr<webrtc::VideoDecoderFactory> videoDecoders = nullptr);

} // namespace rudiv::test_support

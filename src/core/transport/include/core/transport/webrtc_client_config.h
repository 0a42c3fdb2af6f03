#pragma once

// What the calls core hands the WebRTC client for each session it creates.

#include "core/transport/webrtc_types.h"

#include <api/scoped_refptr.h>
#include <api/task_queue/task_queue_factory.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <memory>

namespace webrtc {
class AudioDeviceModule;
class VideoDecoderFactory;
class VideoEncoderFactory;
} // namespace webrtc

namespace calls::signaling {
class MessageDispatcher;
}

namespace calls::transport {

// Makes the session's audio device module; runs on the worker thread.
using AudioDeviceModuleFactory =
    std::function<rtc::scoped_refptr<webrtc::AudioDeviceModule>(webrtc::TaskQueueFactory& taskQueueFactory)>;

// What the session needs of the video codec builder.
class VideoCodecFactoriesBuilder {
public:
    virtual ~VideoCodecFactoriesBuilder() = default;
    virtual std::unique_ptr<webrtc::VideoEncoderFactory> createVideoEncoderFactory() = 0;
    virtual std::unique_ptr<webrtc::VideoDecoderFactory> createVideoDecoderFactory() = 0;
};

struct WebRTCClientConfig {
    std::weak_ptr<const void> owner;
    TransportEvents* eventDispatcher = nullptr;
    SignalingIntake* messageDispatcher = nullptr;
    MessageDispatcher* binaryMessageDispatcher = nullptr;
    // The direct topology's transmit-data and switch-topology commands go out through it.
    signaling::MessageDispatcher* signalingDispatcher = nullptr;
    AudioDeviceModuleFactory audioDeviceFactory;
    std::unique_ptr<webrtc::TaskQueueFactory> taskQueueFactory;
    FeatureSwitches features;
    TransportSettings transport;
    std::shared_ptr<VideoCodecFactoriesBuilder> codecFactoriesBuilder;
    // The device watchdogs of the playout and the capture path.
    bool renderWatchdog = false;
    bool captureWatchdog = false;
    // Replaces the default field trials as a whole.
    std::optional<std::map<std::string, std::string>> fieldTrials;
    // Local ICE candidates go to the signaling through this; called on the signaling thread.
    std::function<void(LocalIceCandidate)> localIceCandidate;
};

} // namespace calls::transport

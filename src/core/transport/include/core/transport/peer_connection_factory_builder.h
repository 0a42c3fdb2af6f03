#pragma once

// Builds the WebRTC peer connection factory of one session: its dependencies with the field
// trials, the audio processing with the device watchdogs and the extra render processings, and a
// media engine with Opus as the only audio codec and the video codecs of the codec builder. Used by
// one thread from construction to destruction, then dropped.

#include "core/transport/audio_processing_lists.h"
#include "core/transport/field_trials.h"
#include "core/transport/webrtc_client_config.h"

#include <api/audio/audio_frame_processor.h>
#include <api/audio/audio_mixer.h>
#include <api/peer_connection_interface.h>
#include <api/scoped_refptr.h>
#include <modules/audio_device/include/audio_device.h>
#include <modules/audio_processing/include/audio_processing.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace rtc {
class Thread;
}

namespace calls::transport {

struct PeerConnectionFactorySettings {
    rtc::Thread* networkThread = nullptr;
    rtc::Thread* workerThread = nullptr;
    rtc::Thread* signalingThread = nullptr;
    std::unique_ptr<webrtc::TaskQueueFactory> taskQueueFactory;
    // Where the watchdogs ask for a device restart; may be null.
    TransportEvents* events = nullptr;
    bool renderWatchdog = false;
    bool captureWatchdog = false;
    // Replaces the default field trials as a whole.
    std::optional<std::map<std::string, std::string>> fieldTrials;
    std::shared_ptr<VideoCodecFactoriesBuilder> codecFactoriesBuilder;
    // Only 127.0.0.1 as the network (in-process tests).
    bool loopbackNetworkOnly = false;
};

class PeerConnectionFactoryBuilder {
public:
    using AudioDeviceProvider =
        std::function<rtc::scoped_refptr<webrtc::AudioDeviceModule>(const webrtc::PeerConnectionFactoryDependencies&)>;

    explicit PeerConnectionFactoryBuilder(PeerConnectionFactorySettings settings);
    ~PeerConnectionFactoryBuilder();
    PeerConnectionFactoryBuilder(const PeerConnectionFactoryBuilder&) = delete;
    PeerConnectionFactoryBuilder& operator=(const PeerConnectionFactoryBuilder&) = delete;

    // Runs after the render watchdog, when there is one.
    void addRenderProcessing(std::unique_ptr<CustomProcessingList> extra);
    void createAudioProcessing(const webrtc::AudioProcessing::Config& config);
    // An empty provider throws std::bad_function_call.
    void createPeerConnectionFactory(const AudioDeviceProvider& audioDevices, webrtc::AudioFrameProcessor* frameProcessor);

    const rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface>& factory() const { return m_factory; }
    const rtc::scoped_refptr<webrtc::AudioProcessing>& audioProcessing() const { return m_audioProcessing; }
    const rtc::scoped_refptr<webrtc::AudioMixer>& audioMixer() const { return m_audioMixer; }

    // What goes into the audio processing, until createAudioProcessing takes it.
    const webrtc::CustomProcessing* renderProcessing() const { return m_renderProcessing.get(); }
    const CustomProcessingList* captureProcessing() const { return m_captureProcessing.get(); }
    const EchoDetectorList* echoDetector() const { return m_echoDetector.get(); }
    // The factory's trials, while the factory lives.
    const codecs::WebRTCFieldTrialsMap* fieldTrials() const { return m_fieldTrials; }

private:
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> m_factory;
    rtc::scoped_refptr<webrtc::AudioProcessing> m_audioProcessing;
    rtc::scoped_refptr<webrtc::AudioMixer> m_audioMixer;
    webrtc::PeerConnectionFactoryDependencies m_dependencies;
    std::unique_ptr<webrtc::CustomProcessing> m_renderProcessing;
    std::unique_ptr<CustomProcessingList> m_captureProcessing;
    rtc::scoped_refptr<EchoDetectorList> m_echoDetector;
    const codecs::WebRTCFieldTrialsMap* m_fieldTrials = nullptr;
    PeerConnectionFactorySettings m_settings;
};

} // namespace calls::transport

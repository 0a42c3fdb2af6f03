#pragma once

// The WebRTC session of one call: its peer connection factory, local tracks, peer connections with
// their records and data channels, the target topology and the sinks of remote media. Its
// operations run on the WebRTC signaling thread; device work runs on the worker thread. It is
// always owned by a std::shared_ptr, and everything it hands to WebRTC holds it weakly.
//
// This header names WebRTC's types: include it only where the session is built or driven.

#include "core/transport/topology_state.h"
#include "core/transport/webrtc_client_config.h"
#include "core/transport/webrtc_threads.h"
#include "core/transport/webrtc_types.h"

#include <api/audio/audio_mixer.h>
#include <api/data_channel_interface.h>
#include <api/jsep.h>
#include <api/media_stream_interface.h>
#include <api/peer_connection_interface.h>
#include <api/scoped_refptr.h>
#include <api/task_queue/task_queue_factory.h>
#include <api/video_codecs/sdp_video_format.h>
#include <api/video_codecs/video_decoder_factory.h>
#include <api/video_codecs/video_encoder_factory.h>
#include <boost/circular_buffer.hpp>
#include <boost/thread/future.hpp>
#include <modules/audio_device/include/audio_device.h>
#include <modules/audio_processing/include/audio_processing.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace calls::signaling {
struct JsonValue;
}

namespace calls::transport {

class CameraTrackSource;
class DirectPeerConnectionObserver;
class ServerPeerConnectionObserver;
class PeerObserver;
class ProducerMessageChannelObserver;
class RemoteAudioSink;
class RemoteVideoSink;

class WebRTCSession : public std::enable_shared_from_this<WebRTCSession> {
public:
    using PeerConnectionPtr = rtc::scoped_refptr<webrtc::PeerConnectionInterface>;

    struct PeerConnectionImpl {
        PeerConnectionImpl();
        ~PeerConnectionImpl();
        PeerConnectionImpl(PeerConnectionImpl&&) noexcept;
        PeerConnectionImpl& operator=(PeerConnectionImpl&&) noexcept;

        std::unique_ptr<webrtc::PeerConnectionObserver> observer;
        // The observers of the last SDP steps, reused by later steps of the same kind.
        rtc::scoped_refptr<webrtc::CreateSessionDescriptionObserver> createSdpObserver;
        rtc::scoped_refptr<webrtc::SetSessionDescriptionObserver> setLocalSdpObserver;
        rtc::scoped_refptr<webrtc::SetRemoteDescriptionObserverInterface> setRemoteSdpObserver;
        std::optional<std::string> sessionId;
        std::optional<std::int32_t> remoteCapabilities;
        std::optional<WebRtcSdpOfferOptions> lastOfferOptions;
        bool createdWithP2PRelay = false;
    };

    WebRTCSession(WebRTCThreads& threads, WebRTCClientConfig config);
    ~WebRTCSession();
    // The set-up its creator runs right after construction: the topology observers.
    void createLocalSources();
    WebRTCSession(const WebRTCSession&) = delete;
    WebRTCSession& operator=(const WebRTCSession&) = delete;

    // Any thread but the WebRTC ones: builds the factory and the local tracks on the signaling
    // thread and waits for it. True when the session runs.
    bool runAsync(std::string name, ParticipantKeyInternal localKey, const std::vector<api::dozova::IceServer>& iceServers,
                  std::unique_ptr<webrtc::TaskQueueFactory> factoryTaskQueueFactory, bool microphoneEnabled, bool cameraEnabled);
    // Closes every peer, channel and track and releases the factory, on the signaling and then the
    // worker thread, waiting for both. Only the first call does it.
    void close();
    bool isClosed() const { return (m_closed.load() & 1) != 0; }
    bool isRunning() const { return m_running.load(); }
    void setMaster() { m_transportMaster = true; }
    bool isMaster() const { return m_transportMaster.load(); }

    // Peer registry and topology; signaling thread unless said otherwise.
    signaling::Topology getTargetTopology() const;
    bool checkTopology(signaling::Topology required, std::string_view operation) const;
    bool doResetTopology(signaling::Topology topology);
    // Any thread.
    void resetTopology(signaling::Topology topology);
    TopologyStateController& topologyController() { return m_topologyController; }
    void doResetDirectPeers();
    PeerConnectionPtr providePeer(const ParticipantKeyInternal& key, std::optional<WebRtcSdpOptions> options);
    PeerConnectionPtr providePeer(PeerConnectionType type, bool create, std::optional<std::string> remoteSessionId = {});
    PeerConnectionImpl* getPeerImpl(PeerConnectionType type);
    PeerConnectionImpl* findPeerImpl(const ParticipantKeyInternal& key);
    PeerConnectionImpl& providePeerImpl(const ParticipantKeyInternal& key);
    void pruneDirectPeerImpl(const ParticipantKeyInternal& key);
    std::int64_t getPeerConnectionTimeout() const;
    // Any thread; the candidates that are not taken are released.
    void removeIceCandidates(std::vector<std::unique_ptr<webrtc::IceCandidateInterface>> candidates,
                             const ParticipantKeyInternal& key);
    void processIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state);
    // Any thread.
    std::optional<VideoStreamKeyInternal> findVideoStreamKey(int compactId) const;
    void setCompactIds(std::unordered_map<int, VideoStreamKeyInternal> table);

    // Direct negotiation. Any thread: posted to the signaling thread. Only the transport master
    // offers; the far end's offer, answer and candidates come in through the other three.
    void createPeerOffer(std::optional<std::int32_t> remoteCapabilities, WebRtcSdpOptions options, ParticipantKeyInternal key);
    void setPeerOffer(ParticipantKeyInternal key, std::string sdp, WebRtcSdpOptions options);
    void setPeerAnswer(ParticipantKeyInternal key, std::string sdp, WebRtcSdpOptions options);
    void addPeerIceCandidate(std::unique_ptr<webrtc::IceCandidateInterface> candidate, ParticipantKeyInternal key);
    // The steps, on the signaling thread.
    void doCreatePeerOffer(const ParticipantKeyInternal& key, const WebRtcSdpOfferOptions& options);
    void doSetCreatedPeerOffer(const ParticipantKeyInternal& key, webrtc::SessionDescriptionInterface* description);
    void doSetPeerOffer(const ParticipantKeyInternal& key, const std::string& sdp, const WebRtcSdpOptions& options);
    void doCreatePeerAnswer(const ParticipantKeyInternal& key);
    void doSetCreatedPeerAnswer(const ParticipantKeyInternal& key, webrtc::SessionDescriptionInterface* description);
    void doSetPeerAnswer(const ParticipantKeyInternal& key, const std::string& sdp, const WebRtcSdpOptions& options);
    // Remote candidates wait until the connection is stable with both descriptions.
    void addICECandidate(const ParticipantKeyInternal& key, std::unique_ptr<webrtc::IceCandidateInterface> candidate);
    void enqueueICECandidate(const ParticipantKeyInternal& key, std::unique_ptr<webrtc::IceCandidateInterface> candidate);
    void dequeueICECandidates(const ParticipantKeyInternal& key);
    // Signaling thread: publishes which direct peers are reconnecting.
    void notifyOfPeersReconnecting() const;
    // Signaling commands of the direct topology; the outcome shows only in the log.
    void sendTransmitData(const ParticipantKeyInternal& key, signaling::JsonValue data) const;
    void sendSwitchTopologyToServer() const;
    // Server negotiation. Any thread: always posted to the signaling thread, so a step runs after
    // the caller's current task. The producer answers the server's offer with accept-producer; the
    // consumer offers with allocate-consumer.
    void setProducerOffer(std::string sdp, std::optional<std::string> sessionId);
    void createConsumerOffer();
    void setConsumerAnswer(std::string sdp);
    // Any thread.
    void sendAllocateConsumer(std::string description) const;
    void sendRequestRealloc(PeerConnectionType type) const;
    // The steps, on the signaling thread.
    void doSetProducerOffer(const std::string& sdp, const std::optional<std::string>& sessionId);
    void doCreateProducerAnswer(std::vector<std::string> ssrcs);
    void doSetCreatedProducerAnswer(webrtc::SessionDescriptionInterface* description);
    void doCreateConsumerOffer();
    void doSetCreatedConsumerOffer(webrtc::SessionDescriptionInterface* description);
    void doSetConsumerAnswer(const std::string& sdp);
    // Signaling thread: publishes whether a server peer is still reconnecting.
    void notifyOfServerReconnecting() const;

    // Called by the session's SDP step observers.
    void onCreatedProducerAnswer(webrtc::SessionDescriptionInterface* description, std::vector<std::string> ssrcs,
                                 std::optional<std::string> sessionId);
    void onCreatedConsumerOffer(webrtc::SessionDescriptionInterface* description);
    void onCreatedPeerDescription(const ParticipantKeyInternal& key, webrtc::SessionDescriptionInterface* description, bool offer,
                                  std::optional<bool> offerRelay);
    void onLocalPeerAnswerSet(const ParticipantKeyInternal& key);
    void onRemotePeerDescriptionSet(const ParticipantKeyInternal& key, bool offer);
    bool isStarted() const { return m_started.load(); }
    const TransportSettings& transportSettings() const { return m_transport; }

    // Peer teardown.
    void resetPeer(PeerConnectionType type);
    void resetPeer(const ParticipantKeyInternal& key);

    // Data channels of the producer.
    rtc::scoped_refptr<webrtc::DataChannelInterface> createDataChannel(PeerConnectionPtr peer, std::string_view name,
                                                                       DataChannelType type);
    rtc::scoped_refptr<webrtc::DataChannelInterface> getChannel(DataChannelType type);
    // Any thread: sends `data` as text on the producer command channel. Ready when the channel took
    // it; failed with std::runtime_error when it refused, with boost::broken_promise when there was
    // no open channel or the session went away first.
    boost::future<void> sendCommand(std::string data, std::string description);

    // Media switches; any thread.
    void setMicrophoneEnabledAsync(bool enabled);
    void setCameraEnabledAsync(bool enabled);
    // Capture thread: hands a camera frame to the camera track's source.
    void sendCameraFrame(const circles::Image& image);

    // Subscriptions (any thread); delivery runs on WebRTC's media threads.
    void subscribe(AudioFrameCallback callback);
    void subscribe(VideoFrameCallbackInternal callback);
    void subscribe(VideoStreamSizeCallbackInternal callback);
    void subscribe(AudioLevelCallbackInternal callback);
    void subscribe(SubtitlesFrameCallbackInternal callback);

    // Any thread but the WebRTC ones.
    std::unique_ptr<TransportRuntimeConfig> makeRuntimeConfig();
    void setNoiseCancellationState(NoiseCancellationState state);
    NoiseCancellationState noiseCancellationState() const { return m_noiseCancellationState.load(); }

    rtc::Thread* signalingThread() const { return m_signalingThread; }
    TransportEvents* eventDispatcher() const { return m_eventDispatcher; }
    rtc::Thread* workerThread() const { return m_workerThread; }
    const FeatureSwitches& features() const { return m_features; }
    rtc::scoped_refptr<webrtc::AudioTrackInterface> localAudioTrack() const { return m_localAudioTrack; }
    rtc::scoped_refptr<webrtc::VideoTrackInterface> cameraTrack() const { return m_cameraTrack; }
    const std::string& localParticipantId() const { return m_localParticipantId; }

    // Called by the session's observers and sinks.
    void onRemoteTrack(PeerConnectionType type, const ParticipantKeyInternal& participant,
                       rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
                       const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>>& streams);
    void onLocalIceCandidate(PeerConnectionType type, const ParticipantKeyInternal& participant,
                             const webrtc::IceCandidateInterface& candidate);
    void onProducerChannelMessage(DataChannelType type, const webrtc::DataBuffer& buffer);
    void onProducerChannelState(DataChannelType type, webrtc::DataChannelInterface::DataState state);
    void deliverAudio(const AudioStreamKeyInternal& key, const AudioChunk& chunk);
    void onAddVideoTrackImpl(const VideoStreamKeyInternal& key, rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver);
    // On the decoding threads.
    void notifyVideoFrame(const VideoStreamKeyInternal& key, const webrtc::VideoFrame& frame);
    void notifyStreamSize(const VideoStreamKeyInternal& key, int width, int height);

private:
    template <class F>
    void postToSignaling(F&& task);
    bool onSignalingThread(std::string_view operation) const;
    bool startOnSignalingThread(bool microphoneEnabled, bool cameraEnabled,
                                std::unique_ptr<webrtc::TaskQueueFactory> factoryTaskQueueFactory);
    PeerConnectionPtr createPeerConnection(const std::string& name, signaling::Topology topology,
                                           webrtc::PeerConnectionObserver* observer);
    void addLocalTracks(const PeerConnectionPtr& peer, const std::string& name);
    void closePeer(PeerConnectionPtr& peer, const std::string& name);
    void closeOnSignalingThread();
    void removePeerSinks(const PeerConnectionPtr& peer);
    // Detaches the sinks fed by `track`, or all of them for null.
    template <class Sinks>
    static void detachSinks(Sinks& sinks, const webrtc::MediaStreamTrackInterface* track);

    template <class Callback>
    struct CallbackList {
        mutable std::mutex mutex;
        std::shared_ptr<const std::vector<Callback>> callbacks = std::make_shared<std::vector<Callback>>();
        void add(Callback callback);
        std::shared_ptr<const std::vector<Callback>> snapshot() const;
        template <class... Args>
        void callEach(std::string_view what, const Args&... args) const;
    };

    FeatureSwitches m_features;
    TransportSettings m_transport;
    std::weak_ptr<const void> m_owner;
    TransportEvents* m_eventDispatcher;
    SignalingIntake* m_messageDispatcher;
    MessageDispatcher* m_binaryMessageDispatcher;
    std::function<void(LocalIceCandidate)> m_localIceCandidate;
    WebRTCThreads& m_threads;
    rtc::Thread* m_networkThread;
    rtc::Thread* m_workerThread;
    rtc::Thread* m_signalingThread;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_closed{0};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_transportMaster{false};
    std::unique_ptr<webrtc::TaskQueueFactory> m_taskQueueFactory;
    std::shared_ptr<VideoCodecFactoriesBuilder> m_codecFactoriesBuilder;
    AudioDeviceModuleFactory m_audioDeviceFactory;
    bool m_renderWatchdog = false;
    bool m_captureWatchdog = false;
    std::optional<std::map<std::string, std::string>> m_fieldTrials;
    rtc::scoped_refptr<webrtc::AudioMixer> m_audioMixer;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> m_audioDeviceModule;
    webrtc::AudioProcessing::Config m_audioProcessingConfig;
    rtc::scoped_refptr<webrtc::AudioProcessing> m_audioProcessing;
    std::atomic<NoiseCancellationState> m_noiseCancellationState{NoiseCancellationState::DISABLED};
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> m_peerConnectionFactory;

    CallbackList<AudioFrameCallback> m_audioFrameCallbacks;
    CallbackList<VideoFrameCallbackInternal> m_videoFrameCallbacks;
    CallbackList<VideoStreamSizeCallbackInternal> m_videoStreamSizeCallbacks;
    CallbackList<AudioLevelCallbackInternal> m_audioLevelCallback;
    CallbackList<SubtitlesFrameCallbackInternal> m_subtitlesFrameCallbacks;
    std::unordered_map<AudioStreamKeyInternal, std::unique_ptr<RemoteAudioSink>> m_audioTrackSinks;
    std::unordered_map<VideoStreamKeyInternal, std::unique_ptr<RemoteVideoSink>> m_videoTrackSinks;
    std::unordered_set<webrtc::MediaStreamTrackInterface*> m_remoteSinkTracks;

    mutable std::mutex m_compactIdMutex;
    std::unordered_map<int, VideoStreamKeyInternal> m_compactIdToStreamKey;

    rtc::scoped_refptr<webrtc::AudioSourceInterface> m_localAudioSource;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> m_localAudioTrack;
    std::atomic<bool> m_microphoneEnabled{false};
    rtc::scoped_refptr<CameraTrackSource> m_cameraSource;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> m_cameraTrack;

    ParticipantKeyInternal m_localParticipantKey;
    std::string m_localParticipantId = "default";
    std::string m_name;
    std::vector<api::dozova::IceServer> m_iceServers;
    webrtc::PeerConnectionInterface::RTCConfiguration m_baseRtcConfiguration;
    std::optional<std::int64_t> m_peerConnectionTimeoutMs; // empty while disabled

    signaling::MessageDispatcher* m_signalingDispatcher;
    enum class SimulcastState : int { DISABLED = 0, ENABLED = 1, NEGOTIATED = 2 };
    std::atomic<SimulcastState> m_cameraSimulcastState;
    std::vector<webrtc::SdpVideoFormat> m_encoderFormats;
    TopologyStateController m_topologyController;
    std::unordered_map<ParticipantKeyInternal, std::vector<std::unique_ptr<webrtc::IceCandidateInterface>>>
        m_pendingIceCandidates;
    std::unordered_map<ParticipantKeyInternal, PeerConnectionPtr> m_directPeers;
    std::unordered_map<ParticipantKeyInternal, PeerConnectionImpl> m_directPeerImpls;
    PeerConnectionPtr m_producerPeer;
    PeerConnectionPtr m_consumerPeer;
    PeerConnectionImpl m_producerPeerImpl;
    PeerConnectionImpl m_consumerPeerImpl;
    // Remote session ids of closed producers, newest first.
    boost::circular_buffer<std::string> m_closedProducerSessionIds{10};
    std::array<std::shared_ptr<ProducerMessageChannelObserver>, 5> m_dataChannelObservers;
    std::array<rtc::scoped_refptr<webrtc::DataChannelInterface>, 5> m_dataChannels;
    bool m_iceReconnecting = false;
    bool m_iceReconnectTrackerEnabled = true;
};

using WebRTCSessionPtr = std::shared_ptr<WebRTCSession>;

} // namespace calls::transport

#pragma once

// The calls core's one door to the call's WebRTC session. The client owns the WebRTC threads, the
// engine's media subscriptions and the runtime configuration of the last stopped session; it holds
// at most one session, and every operation is defined with and without one.

#include "core/transport/webrtc_client_config.h"
#include "core/transport/webrtc_threads.h"
#include "core/transport/webrtc_types.h"

#include <boost/thread/future.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace webrtc {
class IceCandidateInterface;
}

namespace calls::signaling {
struct TransmitDataPayload;
}

namespace calls::transport {

class WebRTCSession;

class WebRTCClient {
public:
    explicit WebRTCClient(TransportEvents& events);
    // The threads wait at most `sessionWait` for the last session when the client goes.
    WebRTCClient(TransportEvents& events, std::chrono::milliseconds sessionWait);
    ~WebRTCClient();
    WebRTCClient(const WebRTCClient&) = delete;
    WebRTCClient& operator=(const WebRTCClient&) = delete;

    // Lifecycle. createSession, close and stop hold the client's lock while they wait for the
    // WebRTC threads; nothing that runs there calls them.
    void createSession(WebRTCClientConfig config);
    void close();
    void stop();
    bool resume(std::unique_ptr<webrtc::TaskQueueFactory> factory, const ResumeMediaFlags& media, signaling::Topology topology,
                bool clearStopped);
    std::shared_ptr<TransportRuntimeConfig> getRuntimeConfig() const;
    bool transportStopped() const { return m_transportStopped.load(); }

    // Forwarding operations: without a session they do nothing and answer false.
    bool runAsync(std::string name, ParticipantKeyInternal localKey, const std::vector<api::dozova::IceServer>& iceServers,
                  std::unique_ptr<webrtc::TaskQueueFactory> factory, bool microphoneEnabled, bool cameraEnabled);
    void setMaster();
    bool isMaster() const;
    bool isRunning() const;
    void resetTopology(signaling::Topology topology);
    void resetPeer(PeerConnectionType type);
    void resetPeer(const ParticipantKeyInternal& key);
    void removeIceCandidates(std::vector<std::unique_ptr<webrtc::IceCandidateInterface>> candidates,
                             const ParticipantKeyInternal& key);
    void setNoiseCancellationState(NoiseCancellationState state);
    void sendCameraFrame(const circles::Image& image);
    // Direct topology: ask for an offer to the peer (made only on the transport master), and hand
    // the far end's offer, answer and candidates to the session. Without a session: nothing.
    void requestPeerUpdate(const ParticipantKeyInternal& key, std::optional<std::int32_t> remoteCapabilities,
                           WebRtcSdpOptions options);
    void setPeerOffer(const ParticipantKeyInternal& key, std::string sdp, WebRtcSdpOptions options);
    void setPeerAnswer(const ParticipantKeyInternal& key, std::string sdp, WebRtcSdpOptions options);
    void addPeerIceCandidate(std::unique_ptr<webrtc::IceCandidateInterface> candidate, const ParticipantKeyInternal& key);
    // What a "transmitted-data" notification from `key` carries, to the matching entry above
    // (removed candidates to removeIceCandidates); unparsable candidates are logged and dropped.
    void handleTransmittedData(const ParticipantKeyInternal& key, const signaling::TransmitDataPayload& data);
    // Sends allocate-consumer with the text and the client's capabilities; dropped while the
    // transport is stopped.
    void allocateConsumer(std::string description);
    // Server topology: "producer-updated" brings the server's offer, "realloc-con" asks for a
    // consumer offer, "consumer-answered" brings its answer.
    void setProducerOffer(std::string sdp, std::optional<std::string> sessionId);
    void createConsumerOffer();
    void setConsumerAnswer(std::string sdp);

    // Media switches; without a session they publish the requested state themselves.
    void setMicrophoneEnabled(bool enabled);
    void setCameraEnabled(bool enabled);
    void setScreencastEnabled(bool enabled);
    void setFastScreencastEnabled(bool enabled);

    // Ready at once without a session; see WebRTCSession::sendCommand otherwise.
    boost::future<void> sendCommand(std::string data, std::string description);

    // Stored for every later session, and handed to the current one.
    void subscribe(VideoFrameCallbackInternal callback);
    void subscribe(VideoStreamSizeCallbackInternal callback);
    void subscribe(AudioLevelCallbackInternal callback);
    void subscribe(SubtitlesFrameCallbackInternal callback);

    // The current session, kept alive by the copy.
    std::shared_ptr<WebRTCSession> getSession() const;
    WebRTCThreads& threads() { return m_threads; }

private:
    template <class Callback>
    void store(Callback& member, Callback callback);

    WebRTCThreads m_threads;
    TransportEvents& m_events;
    mutable std::shared_mutex m_lock;
    // Read without the lock (an atomic copy), so that a forwarding call from a WebRTC thread never
    // waits for a close that itself waits for that thread.
    std::atomic<std::shared_ptr<WebRTCSession>> m_session;
    VideoFrameCallbackInternal m_videoFrameCallback;
    VideoStreamSizeCallbackInternal m_videoStreamSizeCallback;
    AudioLevelCallbackInternal m_audioLevelCallback;
    SubtitlesFrameCallbackInternal m_subtitlesFrameCallback;
    std::shared_ptr<TransportRuntimeConfig> m_runtimeConfig;
    std::atomic<bool> m_transportStopped{false};
};

} // namespace calls::transport

#pragma once

// The values that the WebRTC client, its session and their users share, free of WebRTC's headers.

#include "core/api/rest_records.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace circles {
class Image;
}

namespace calls::signaling {
enum class Topology : std::uint8_t;
}

namespace calls::transport {
enum class TopologyState : std::int32_t;
}

namespace calls::transport {

class MessageDispatcher;

enum class PeerConnectionType : std::uint8_t { UNKNOWN = 0, PRODUCER = 1, CONSUMER = 2 };
// "UNKNOWN", "PRODUCER", "CONSUMER"; "" above 2.
std::string_view toString(PeerConnectionType type);

enum class DataChannelType : std::uint8_t {
    UNKNOWN = 0,
    producerNotification = 1,
    producerCommand = 2,
    producerScreenShare = 3,
    consumerScreenShare = 4,
    asr = 5,
};
// The channel's label on the wire; "" above 5.
std::string_view toString(DataChannelType type);

// "DIRECT", "SERVER", and "UNKNOWN" for every other value.
std::string_view topologyText(signaling::Topology topology);

struct WebRtcSdpOptions {
    std::optional<bool> useP2PRelay;
    friend bool operator==(const WebRtcSdpOptions&, const WebRtcSdpOptions&) = default;
};
// "SdpOptions(useP2PRelay={})" with "null" when unset.
std::string toString(const WebRtcSdpOptions& options);

struct WebRtcSdpOfferOptions {
    std::optional<bool> useP2PRelay;
    bool iceRestart = false;
    friend bool operator==(const WebRtcSdpOfferOptions&, const WebRtcSdpOfferOptions&) = default;
};
// "SdpOfferOptions(useP2PRelay={}, iceRestart={})".
std::string toString(const WebRtcSdpOfferOptions& options);

enum class NoiseCancellationState : std::uint8_t { DISABLED = 0, ENABLED = 1 };

// 16-bit samples of one remote audio stream, as decoded.
struct AudioChunk {
    const std::int16_t* samples = nullptr;
    int sampleRate = 0;
    std::size_t channels = 0;
    std::size_t frames = 0;
};

using AudioFrameCallback = std::function<void(const AudioStreamKeyInternal&, const AudioChunk&)>;
using VideoFrameCallbackInternal = std::function<void(const VideoStreamKeyInternal&, const circles::Image&)>;
using VideoStreamSizeCallbackInternal = std::function<void(const VideoStreamKeyInternal&, int width, int height)>;
using AudioLevelCallbackInternal = std::function<void(const AudioStreamKeyInternal&, float level)>;
using SubtitlesFrameCallbackInternal = std::function<void(const VideoStreamKeyInternal&, const std::string& text)>;

// A local ICE candidate, for the signaling that carries it to the far end.
struct LocalIceCandidate {
    PeerConnectionType peerType = PeerConnectionType::UNKNOWN; // UNKNOWN for a direct peer
    ParticipantKeyInternal participant;                        // the direct peer's participant
    std::string sdpMid;
    int sdpMLineIndex = 0;
    std::string sdp;
};

// What the session publishes to the calls core (the engine adapts it to its event dispatcher).
class TransportEvents {
public:
    virtual ~TransportEvents() = default;
    virtual void microphoneStateChanged(bool enabled) = 0;
    virtual void cameraStateChanged(bool enabled) = 0;
    virtual void screencastStateChanged(bool enabled, bool fast) = 0;
    // 2 when an ICE transport went down, 1 when it came back.
    virtual void iceTransportReconnectStats(int value) = 0;
    virtual void targetTopologyChanged(signaling::Topology topology) = 0;
    // An audio device runs far from its nominal rate; called on an audio thread.
    virtual void audioDeviceRestartRequested() {}
    // Every switch of a topology's connection state, and whether that topology is the desired one.
    virtual void directTransportConnectionStateChanged(TopologyState, bool) {}
    virtual void serverTransportConnectionStateChanged(TopologyState, bool) {}
    // The direct peers that are reconnecting after a failure, out of all direct peer connections.
    virtual void directTransportReconnect(std::vector<ParticipantKeyInternal>, std::size_t) {}
    // False while a server peer reconnects after a failure, true once none does.
    virtual void serverTransportReconnect(bool) {}
    // A producer data channel opened: its per-channel state starts anew.
    virtual void dataChannelReset(DataChannelType) {}
};

// The signaling intake: text messages of the producer's message channels are signaling JSON.
class SignalingIntake {
public:
    virtual ~SignalingIntake() = default;
    virtual void handleMessage(std::string text) = 0;
};

struct FeatureSwitches {
    bool enableSimulcastSW = false;
    bool enableSimulcastHW = false;
    bool enableAudioShare = false;
    bool enableFastScreencastOverRtp = false;
    bool enableRequestRealloc = false;
    std::uint64_t maxVideoTrackSlotCount = 0;
    bool transparentAudioEnabled = false;
    bool fastScreenShareQualityOnDemand = true;
};

// The Opus choices of the transport configuration ("use_fec", "use_dtx", "opus_maxaveragebitrate",
// "dred", "use_red").
struct OpusSettings {
    std::optional<bool> useFec;
    std::optional<bool> useDtx;
    std::optional<std::int32_t> maxAverageBitrate;
    std::optional<std::int32_t> dred;
    // True when the configuration leaves "use_red" out; false whenever dred is set.
    bool useRed = true;
};

struct TransportSettings {
    // 0 or less switches the peer connection time-outs off.
    std::int64_t defaultPeerConnectionTimeoutMs = 30000;
    bool iceRenomination = false;
    // WebRTC leaves loopback interfaces out; in-process tests let 127.0.0.1 (and only it) in.
    bool allowLoopbackNetwork = false;
    OpusSettings opus;
};

// A record of what a stopped session was doing, from which the next one resumes.
struct TransportRuntimeConfig {
    struct DirectPeer {
        std::optional<std::int32_t> remoteCapabilities;
        WebRtcSdpOfferOptions offerOptions;
    };

    std::string text;
    ParticipantKeyInternal participantKey;
    std::vector<api::dozova::IceServer> iceServers;
    std::string microphoneId;
    std::string microphoneName;
    std::string speakerId;
    std::string speakerName;
    std::optional<NoiseCancellationState> noiseCancellation;
    std::unordered_map<ParticipantKeyInternal, DirectPeer> directPeers;
    bool simulcastEnabled = false;
    bool master = false;
};

struct ResumeMediaFlags {
    std::optional<bool> microphoneEnabled;
    std::optional<bool> cameraEnabled;
    std::optional<bool> screencastEnabled;
    std::optional<bool> fastScreencast;
    std::optional<bool> audioShareEnabled;
};

} // namespace calls::transport

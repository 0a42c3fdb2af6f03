#pragma once

// The calls core's WebRTC client as the session engine and the SDK state drive it: the transport's
// client with the engine's names for its operations, whose transport notifications become events
// of the engine's event dispatcher.

#include "core/events/calls_event_dispatcher.h"
#include "core/types/video_layout.h"
#include "core/transport/webrtc_client.h"

#include <api/jsep.h>

#include <memory>
#include <type_traits>
#include <optional>
#include <utility>
#include <vector>

namespace calls {

namespace signaling {
struct SettingsUpdate;
}

// Every transport notification goes out as the event of the same name, for the engine's internal
// handlers (and whoever else subscribes).
class TransportEventsPublisher final : public transport::TransportEvents {
public:
    explicit TransportEventsPublisher(EventDispatcher& events)
        : m_events(events)
    {
    }

    void microphoneStateChanged(bool enabled) override { publish(events::MicrophoneStateChanged{enabled}); }
    void cameraStateChanged(bool enabled) override { publish(events::CameraStateChanged{enabled}); }
    void screencastStateChanged(bool enabled, bool fast) override { publish(events::ScreencastStateChanged{enabled, fast}); }
    void iceTransportReconnectStats(int value) override { publish(events::IceTransportReconnectStats{value}); }
    void targetTopologyChanged(signaling::Topology topology) override { publish(events::TargetTopologyChanged{topology}); }
    void audioDeviceRestartRequested() override { publish(events::AudioDeviceRestartRequest{}); }
    void directTransportConnectionStateChanged(transport::TopologyState state, bool desired) override
    {
        publish(events::DirectTransportConnectionStateChanged{state, desired});
    }
    void serverTransportConnectionStateChanged(transport::TopologyState state, bool desired) override
    {
        publish(events::ServerTransportConnectionStateChanged{state, desired});
    }
    void directTransportReconnect(std::vector<ParticipantKeyInternal> peers, std::size_t count) override
    {
        publish(events::DirectTransportReconnect{std::move(peers), static_cast<std::int64_t>(count)});
    }
    void serverTransportReconnect(bool noPeerReconnecting) override
    {
        publish(events::ServerTransportReconnect{noPeerReconnecting});
    }
    void dataChannelReset(transport::DataChannelType type) override { publish(events::DataChannelReset{type}); }

private:
    template <class Event>
    void publish(Event event)
    {
        m_events.publish(std::make_shared<Event>(std::move(event)));
    }

    EventDispatcher& m_events;
};

namespace engine_detail {

// The publisher must exist before the client that reports to it.
struct TransportEventsHolder {
    explicit TransportEventsHolder(EventDispatcher& events)
        : m_transportEvents(events)
    {
    }
    TransportEventsPublisher m_transportEvents;
};

} // namespace engine_detail

class CoreWebRTCClient final : private engine_detail::TransportEventsHolder, public transport::WebRTCClient {
public:
    using Candidate = std::unique_ptr<webrtc::IceCandidateInterface>;

    explicit CoreWebRTCClient(EventDispatcher& events)
        : TransportEventsHolder(events)
        , WebRTCClient(m_transportEvents)
    {
    }

    // Where the sessions of this client report.
    transport::TransportEvents& transportEvents() { return m_transportEvents; }

    // The far end's session descriptions and candidates of direct calls.
    void processRemoteSdp(const ParticipantKeyInternal& key, std::string sdp, const transport::WebRtcSdpOptions& options)
    {
        setPeerOffer(key, std::move(sdp), options);
    }
    void processRemoteAnswer(const ParticipantKeyInternal& key, std::string sdp, const transport::WebRtcSdpOptions& options)
    {
        setPeerAnswer(key, std::move(sdp), options);
    }
    void addIceCandidate(const ParticipantKeyInternal& key, Candidate candidate)
    {
        addPeerIceCandidate(std::move(candidate), key);
    }

    // An offer to the participant (made only on the transport master), with the capabilities it announced.
    void requestPeerUpdate(std::optional<std::int32_t> remoteCapabilities, const transport::WebRtcSdpOfferOptions& options,
                           const ParticipantKeyInternal& key)
    {
        WebRTCClient::requestPeerUpdate(key, remoteCapabilities, transport::WebRtcSdpOptions{options.useP2PRelay});
    }
    // The conversation state's request: a fresh offer without announced capabilities.
    void requestPeerUpdate(std::nullptr_t, std::uint16_t, const ParticipantKeyInternal& key)
    {
        WebRTCClient::requestPeerUpdate(key, std::nullopt, {});
    }

    // The session goes, its runtime configuration stays for a resume.
    void suspendSession() { stop(); }

    // The transport keeps its peers until the engine resets them for the participant's hang-up.
    void eraseParticipant(const ParticipantKeyInternal&) {}

    void applySettingsUpdate(const signaling::SettingsUpdate&);

    // The SDK state's stream-size callback; the client's other subscriptions are not the engine's.
    template <class Callback>
        requires std::is_invocable_v<Callback&, const VideoStreamKeyInternal&, const math::geometry::Size&>
    void subscribe(Callback callback)
    {
        WebRTCClient::subscribe(transport::VideoStreamSizeCallbackInternal(
            [callback = std::move(callback)](const VideoStreamKeyInternal& key, int width, int height) mutable {
                callback(key, math::geometry::Size{width, height});
            }));
    }
};

} // namespace calls

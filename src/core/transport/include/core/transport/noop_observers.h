#pragma once

// Do-nothing implementations of WebRTC's observer interfaces, so that an observer overrides only
// what it cares about. The SDP step observers carry their own reference count.

#include <api/jsep.h>
#include <api/peer_connection_interface.h>
#include <api/set_remote_description_observer_interface.h>
#include <rtc_base/ref_counted_object.h>

namespace calls {

class NoopPeerConnectionObserver : public webrtc::PeerConnectionObserver {
public:
    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
    void OnAddStream(rtc::scoped_refptr<webrtc::MediaStreamInterface>) override {}
    void OnRemoveStream(rtc::scoped_refptr<webrtc::MediaStreamInterface>) override {}
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override {}
    void OnRenegotiationNeeded() override {}
    void OnNegotiationNeededEvent(uint32_t) override {}
    void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState) override {}
    void OnStandardizedIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState) override {}
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState) override {}
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}
    void OnIceCandidate(const webrtc::IceCandidateInterface*) override {}
    void OnIceCandidateError(const std::string&, int, const std::string&, int, const std::string&) override {}
    void OnIceCandidatesRemoved(const std::vector<cricket::Candidate>&) override {}
    void OnIceConnectionReceivingChange(bool) override {}
    void OnIceSelectedCandidatePairChanged(const cricket::CandidatePairChangeEvent&) override {}
    void OnAddTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface>,
                    const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>>&) override
    {
    }
    void OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface>) override {}
    void OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface>) override {}
    void OnInterestingUsage(int) override {}
};

class NoopCreateSessionDescriptionObserver : public rtc::RefCountedObject<webrtc::CreateSessionDescriptionObserver> {
public:
    void OnSuccess(webrtc::SessionDescriptionInterface*) override {}
    void OnFailure(webrtc::RTCError) override {}
};

class NoopSetSessionDescriptionObserver : public rtc::RefCountedObject<webrtc::SetSessionDescriptionObserver> {
public:
    void OnSuccess() override {}
    void OnFailure(webrtc::RTCError) override {}
};

class NoopSetRemoteDescriptionObserver : public rtc::RefCountedObject<webrtc::SetRemoteDescriptionObserverInterface> {
public:
    void OnSetRemoteDescriptionComplete(webrtc::RTCError) override {}
};

} // namespace calls

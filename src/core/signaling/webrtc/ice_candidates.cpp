#include "core/signaling/ice_candidates.h"

#include <spdlog/spdlog.h>

namespace calls::signaling {

namespace {

std::unique_ptr<webrtc::IceCandidateInterface> create(const IceCandidate& record, webrtc::SdpParseError& error)
{
    return std::unique_ptr<webrtc::IceCandidateInterface>(
        webrtc::CreateIceCandidate(record.sdpMid, record.sdpMLineIndex, record.candidate, &error));
}

} // namespace

std::unique_ptr<webrtc::IceCandidateInterface> parseIceCandidate(const TransmittedData& notification)
{
    if (!notification.data.candidate) {
        return nullptr;
    }
    webrtc::SdpParseError error;
    auto candidate = create(*notification.data.candidate, error);
    if (!candidate) {
        spdlog::default_logger_raw()->error("signaling::parseIceCandidate(): On '{}' notification ICE candidate parse: {}",
                                            TransmittedData::kWireName, error.description);
    }
    return candidate;
}

std::vector<std::unique_ptr<webrtc::IceCandidateInterface>> reconstructRemovedIceCandidates(const TransmittedData& notification)
{
    std::vector<std::unique_ptr<webrtc::IceCandidateInterface>> candidates;
    if (!notification.data.candidatesRemoved) {
        return candidates;
    }
    candidates.reserve(notification.data.candidatesRemoved->size());
    for (const auto& record : *notification.data.candidatesRemoved) {
        webrtc::SdpParseError error;
        auto candidate = create(record, error);
        if (!candidate) {
            spdlog::default_logger_raw()->error(
                "signaling::reconstructRemovedIceCandidates(): On reconstruction of the remote ICE "
                "candidate: {} occured when try to create from the string {}",
                error.description, record.candidate);
            continue;
        }
        spdlog::default_logger_raw()->debug("signaling::reconstructRemovedIceCandidates(): On reconstruction of the remote ICE "
                                            "candidate: successfully reconstructed {}",
                                            record.candidate);
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

} // namespace calls::signaling

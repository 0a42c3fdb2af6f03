#include "core/transport/rtp_first_packet_observer.h"

#include <api/media_types.h>
#include <spdlog/spdlog.h>

#include <string_view>
#include <utility>

namespace calls::transport {

namespace {

std::string_view mediaTypeText(cricket::MediaType type)
{
    switch (type) {
    case cricket::MEDIA_TYPE_AUDIO:
        return "audio";
    case cricket::MEDIA_TYPE_VIDEO:
        return "video";
    case cricket::MEDIA_TYPE_DATA:
        return "data";
    default:
        return "";
    }
}

} // namespace

RtpFirstPacketObserver::RtpFirstPacketObserver(std::weak_ptr<const void> owner, webrtc::PeerConnectionObserver* observer)
    : m_owner(std::move(owner))
    , m_observer(observer)
{
}

void RtpFirstPacketObserver::OnFirstPacketReceived(cricket::MediaType mediaType)
{
    const auto owner = m_owner.lock();
    if (!owner)
        return;
    spdlog::debug("First RTP packet received of type: {}", mediaTypeText(mediaType));
    if (m_state == State::kNew || m_state == State::kConnecting) {
        spdlog::info("Changing peer connection state to CONNECTED because first RTP packet received");
        if (m_observer)
            m_observer->OnConnectionChange(State::kConnected);
    }
}

} // namespace calls::transport

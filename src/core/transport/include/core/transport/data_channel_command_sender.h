#pragma once

// The call's producer command channel as the signaling dispatcher's outlet for the commands that
// travel over it (change-simulcast, update-display-layout, request-asr).

#include "core/signaling/message_dispatcher.h"
#include "core/transport/webrtc_client.h"

namespace calls::transport {

class DataChannelCommandSender final : public signaling::IDataChannelSender {
public:
    // The client outlives the dispatcher's use of this outlet.
    explicit DataChannelCommandSender(WebRTCClient& client)
        : m_client(client)
    {
    }

    boost::future<void> sendCommand(std::string text, std::string title) override
    {
        return m_client.sendCommand(std::move(text), std::move(title));
    }

private:
    WebRTCClient& m_client;
};

} // namespace calls::transport

#pragma once

#include "server_state.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace rudiv::callsserver {

// One signaling WebSocket connection as the hub drives it; implemented by the network layer.
class SignalingLink {
public:
    virtual ~SignalingLink() = default;
    // Queues one text message.
    virtual void send(std::string text) = 0;
    // Sends what is queued, then closes the WebSocket normally.
    virtual void close() = 0;
    // Cuts the connection at once, as a lost network would.
    virtual void drop() = 0;
};

// The signaling side of the calls server: admits connections to conversations, answers commands
// and relays between the parties. Runs on the server's network thread.
class SignalingHub {
public:
    using LinkId = std::uint64_t;

    explicit SignalingHub(ServerState& state);
    SignalingHub(const SignalingHub&) = delete;
    SignalingHub& operator=(const SignalingHub&) = delete;

    // A WebSocket was accepted on the target (path and query). Sends "connection", or an error
    // and closes the link. The link must stay valid until detach().
    LinkId attach(SignalingLink& link, std::string_view target);
    void onMessage(LinkId id, std::string_view text);
    void detach(LinkId id);

    // Cuts every signaling connection of the user; the number of connections cut.
    int dropUser(std::int64_t uid);

private:
    struct Attached {
        SignalingLink* link = nullptr;
        std::string conversationId;
        std::int64_t uid = 0;
        std::int64_t peerId = 0;
    };

    bool deliver(const std::string& conversationId, std::int64_t uid, const std::string& text);
    void sendError(SignalingLink& link, std::optional<std::int64_t> sequence, std::string_view name, std::string_view message);

    ServerState& m_state;
    LinkId m_nextId = 1;
    std::map<LinkId, Attached> m_links;
    // Which link carries a participant: (conversation, uid) to link.
    std::map<std::pair<std::string, std::int64_t>, LinkId> m_routes;
};

} // namespace rudiv::callsserver

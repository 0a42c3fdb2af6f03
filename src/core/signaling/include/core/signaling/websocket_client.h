#pragma once

// The calls core's link to the signaling server: the TLS WebSocket client base with the connect
// query that identifies the client, reconnection after a lost session and the connection event.
//
// Threads: connectAsync runs on the caller's thread while the client is not running; stop may be
// called from any thread; the hooks, the events and the metrics run on the network thread.

#include "core/events/sdk_events.h"
#include "core/transport/websocket_client_base.h"
#include "core/types/config/feature_config.h"
#include "core/types/config/pms_config.h"
#include "core/types/config/ssl_verify_config.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calls::signaling {

// What the client needs of the message dispatcher.
class IMessageHandler {
public:
    virtual ~IMessageHandler() = default;
    // Takes one received text; returns at once.
    virtual void handleMessage(std::string text) = 0;
    // Forgets every waiting command and starts numbering and stamps afresh.
    virtual void reset() = 0;
    // The largest "stamp" of the notifications received since the last reset, 0 without any.
    virtual std::int64_t maxStamp() const = 0;
};

// The signaling part of a conversation's parameters.
struct SignalingParams {
    std::string clientType;
    std::string endpoint;
    std::optional<std::vector<std::string>> endpointAddresses;
};

class WebSocketClient final : public WebSocketClientBase {
public:
    struct ClientDescription {
        std::string device;
        std::string platform;
        bool dnsOptimization = false;
    };
    using EventPublisher = std::function<void(std::shared_ptr<events::SignalingConnection>)>;

    // The protocol version named in the connect query.
    static constexpr const char* kProtocolVersion = "5";

    // The base settings of a signaling client: the defaults, the timeouts of the websocket section
    // where it sets them, and the certificate settings when the signaling switch is on.
    static Config makeConfig(const std::optional<RTCWebSocketConfig>& websocket, const std::optional<SSLVerifyConfig>& tls);

    WebSocketClient(std::string appVersion, std::string locale, const ClientDescription& description, EventPublisher publishEvent,
                    IMessageHandler& messages, metrics::EventSink& metrics, const FeatureConfig& capabilities,
                    std::uint16_t proxyPort, std::optional<std::string> proxyHost, Config config);
    ~WebSocketClient() override;

    // Starts the first attempt with the endpoint and the client's query. An endpoint that is not a
    // URL is logged and reported as a connection given up; the result is then false.
    bool connectAsync(const SignalingParams& params, std::int64_t peerId);
    // Disarms reconnection and closes the current session.
    void stop() override;

protected:
    void onMessage(std::string message) override;
    void onSessionDown() override;
    void onSessionUp() override;

private:
    void reconnect();
    void publish(bool connected, bool reconnectionTimedOut);

    std::string m_appVersion;
    std::string m_locale;
    std::string m_device;
    std::string m_platform;
    bool m_dnsOptimization;
    FeatureConfig m_capabilities;
    std::optional<std::vector<std::string>> m_endpointAddresses;
    EventPublisher m_publishEvent;
    IMessageHandler& m_messages;
    std_utils::URL m_url;
    std::atomic<bool> m_reconnectEnabled{false};
    std::optional<std::chrono::milliseconds> m_retryDelay;
    std::optional<std::chrono::steady_clock::time_point> m_downSince;
};

} // namespace calls::signaling

#include "core/signaling/websocket_client.h"

#include "foundation/exception_log.h"

#include <boost/asio/error.hpp>
#include <fmt/chrono.h>
#include <spdlog/spdlog.h>

#include <exception>

namespace calls::signaling {

namespace {

spdlog::logger& log() { return *spdlog::default_logger_raw(); }

std::chrono::milliseconds wholeMilliseconds(std::chrono::nanoseconds duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration);
}

} // namespace

WebSocketClientBase::Config WebSocketClient::makeConfig(const std::optional<RTCWebSocketConfig>& websocket,
                                                        const std::optional<SSLVerifyConfig>& tls)
{
    Config config;
    config.connectTimeout = std::chrono::seconds(30);
    config.sslHandshakeTimeout = std::chrono::seconds(30);
    config.webSocketHandshakeTimeout = std::chrono::seconds(30);
    config.idleTimeout = std::chrono::seconds(11);
    config.closeTimeout = std::chrono::seconds(1);
    config.reconnectDelayMin = 16;
    config.reconnectDelayMax = 1000;
    config.reconnectTimeout = 30000;
    if (websocket) {
        if (websocket->connect_timeout_ms)
            config.connectTimeout = std::chrono::milliseconds(*websocket->connect_timeout_ms);
        if (websocket->reconnect_timeout_ms)
            config.reconnectTimeout = *websocket->reconnect_timeout_ms;
        if (websocket->idle_timeout_ms)
            config.idleTimeout = std::chrono::milliseconds(*websocket->idle_timeout_ms);
    }
    config.sslCertVerifyConfig = tls ? tls->forConnection(&SSLApiVerifyConfig::signaling) : SSLCertVerifyConfig::getDefault();
    return config;
}

WebSocketClient::WebSocketClient(std::string appVersion, std::string locale, const ClientDescription& description,
                                 EventPublisher publishEvent, IMessageHandler& messages, metrics::EventSink& metrics,
                                 const FeatureConfig& capabilities, std::uint16_t proxyPort, std::optional<std::string> proxyHost,
                                 Config config)
    : WebSocketClientBase(metrics, std::move(config), proxyPort, std::move(proxyHost))
    , m_appVersion(std::move(appVersion))
    , m_locale(std::move(locale))
    , m_device(description.device)
    , m_platform(description.platform)
    , m_dnsOptimization(description.dnsOptimization)
    , m_capabilities(capabilities)
    , m_publishEvent(std::move(publishEvent))
    , m_messages(messages)
{
    const auto& settings = this->config();
    log().info("signaling::WebSocketClient SSLCertVerifyConfig: {}, enable DNS optimization: {}, connect timeout: {}, "
               "reconnect timeout: {}, idle timeout {}",
               calls::toString(settings.sslCertVerifyConfig), m_dnsOptimization, wholeMilliseconds(settings.connectTimeout),
               std::chrono::milliseconds(settings.reconnectTimeout), wholeMilliseconds(settings.idleTimeout));
}

WebSocketClient::~WebSocketClient() { stopAndJoin(); }

bool WebSocketClient::connectAsync(const SignalingParams& params, std::int64_t peerId)
{
    m_url = std_utils::URL();
    m_reconnectEnabled.exchange(false);
    m_retryDelay.reset();
    m_downSince.reset();
    m_messages.reset();
    try {
        m_url = std_utils::URL(params.endpoint);
        if (m_dnsOptimization)
            m_endpointAddresses = params.endpointAddresses;
        m_url.addQueryParams(
            {
                {"appVersion", m_appVersion},
                {"device", m_device},
                {"version", kProtocolVersion},
                {"platform", m_platform},
                {"clientType", params.clientType},
                {"capabilities", formatCapabilities(m_capabilities.toBitmask())},
                {"peerId", std::to_string(peerId)},
                {"locale", m_locale},
            },
            false);
    } catch (const std::exception& e) {
        // The engine learns of it as of a connection that cannot be had, not as an exception.
        log().error("WebSocketClient::connectAsync(): invalid signaling endpoint: {}", e.what());
        std_utils::logStacktrace(e);
        publish(false, true);
        return false;
    }
    m_reconnectEnabled.exchange(true);
    acceptWrites();
    runAsync(m_url, m_endpointAddresses);
    return true;
}

void WebSocketClient::stop()
{
    m_reconnectEnabled.exchange(false);
    WebSocketClientBase::stop();
}

void WebSocketClient::onMessage(std::string message) { m_messages.handleMessage(std::move(message)); }

void WebSocketClient::reconnect()
{
    if (!m_reconnectEnabled.load()) {
        log().info("Signaling WebSocket session down");
        return;
    }
    auto url = m_url;
    url.addQueryParams({{"tgt", "retry"}, {"recoverTs", std::to_string(m_messages.maxStamp())}}, false);
    log().info("Signaling WebSocket session down; reconnecting");
    startSession(std::move(url), m_endpointAddresses);
}

void WebSocketClient::onSessionDown()
{
    WebSocketClientBase::onSessionDown();
    const auto now = std::chrono::steady_clock::now();
    if (!m_downSince)
        m_downSince = now;
    if (!m_reconnectEnabled.load()) {
        log().info("Signaling WebSocket session down");
        refuseWrites(boost::asio::error::operation_aborted);
        return;
    }
    const auto deadline = *m_downSince + std::chrono::milliseconds(config().reconnectTimeout);
    const auto delay = m_retryDelay.value_or(std::chrono::milliseconds(0));
    if (now + delay > deadline) {
        const auto elapsed = std::chrono::round<std::chrono::milliseconds>(now - *m_downSince);
        log().critical("Signaling WebSocket session down; reconnection attempts timed out after {}", elapsed);
        metricsSink().addEventWithExtra(metrics::kWebSocketReconnectTimeout, 0,
                                        static_cast<std::uint64_t>(elapsed.count()) * 1000);
        // Nothing will carry them any more: their senders learn it now, not when the client goes.
        refuseWrites(boost::asio::error::not_connected);
        publish(false, true);
        return;
    }
    log().warn("Signaling WebSocket session down; attempt to reconnect in {}", delay);
    publish(false, false);
    if (m_retryDelay) {
        callAfter([this] { reconnect(); }, *m_retryDelay);
        m_retryDelay = std::min(*m_retryDelay * 2, std::chrono::milliseconds(config().reconnectDelayMax));
    } else {
        reconnect();
        m_retryDelay = std::chrono::milliseconds(config().reconnectDelayMin);
    }
}

void WebSocketClient::onSessionUp()
{
    WebSocketClientBase::onSessionUp();
    m_downSince.reset();
    m_retryDelay.reset();
    log().info("Signaling WebSocket session up");
    metricsSink().addEvent(metrics::kWebSocketUp, 0);
    publish(true, false);
}

void WebSocketClient::publish(bool connected, bool reconnectionTimedOut)
{
    if (m_publishEvent)
        m_publishEvent(
            std::make_shared<events::SignalingConnection>(events::SignalingConnection{connected, reconnectionTimedOut}));
}

} // namespace calls::signaling

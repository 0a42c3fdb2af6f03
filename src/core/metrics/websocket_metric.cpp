#include "core/metrics/websocket_metric.h"

#include "core/metrics/eventual_metrics.h"
#include "foundation/assert.h"

#include <spdlog/spdlog.h>

#include <array>

namespace calls {

namespace {

using metrics::FlatEvent;
using transport::WebSocketEvent;

std::chrono::microseconds microsecondsOf(const metrics::FlatEntry& entry)
{
    if (entry.extraData) {
        if (const auto* value = std::get_if<std::chrono::microseconds>(&*entry.extraData)) {
            return *value;
        }
    }
    return std::chrono::microseconds(0);
}

std::optional<std::string> textOf(const metrics::FlatEntry& entry)
{
    if (entry.extraData) {
        if (const auto* value = std::get_if<std::string>(&*entry.extraData)) {
            return *value;
        }
    }
    return std::nullopt;
}

// A lost connection: a new session start goes back to connecting.
std::unique_ptr<WebSocketStateBase> reconnectOn(const metrics::FlatEntry& entry)
{
    if (entry.event == FlatEvent::WEBSOCKET_SESSION_CONNECTING) {
        return std::make_unique<WebSocketStateConnecting>(entry.timestamp);
    }
    return nullptr;
}

bool reportWith(SdkMetrics& sdk, std::optional<RtpMediaStats>& held, const RtpMediaStats& stats, WebSocketEvent event,
                std::optional<std::chrono::milliseconds> duration, std::optional<std::string> error)
{
    if (!updateRtpMediaStats(held, stats)) {
        return false;
    }
    sdk.onWebSocketEvent(event, duration, *held, std::move(error));
    return true;
}

} // namespace

std::string_view toString(WebSocketStateKind kind)
{
    static constexpr std::array<std::string_view, 7> kNames{"UNKNOWN",
                                                            "INITIAL",
                                                            "WEBSOCKET_CONNECTING",
                                                            "WEBSOCKET_CONNECTED",
                                                            "WEBSOCKET_TIMEOUT",
                                                            "WEBSOCKET_FAILED_PINGS",
                                                            "WEBSOCKET_FAILED_EXCEPTION"};
    const auto index = static_cast<std::size_t>(kind);
    return index < kNames.size() ? kNames[index] : kNames[0];
}

void WebSocketStateBase::onEnter(WebSocketMetric&) {}

bool WebSocketStateBase::report(SdkMetrics&, const RtpMediaStats&) { return true; }

std::unique_ptr<WebSocketStateBase> WebSocketStateInitial::nextState(const metrics::FlatEntry& entry,
                                                                     const std::optional<RtpMediaStats>&)
{
    return reconnectOn(entry);
}

WebSocketStateConnecting::WebSocketStateConnecting(SteadyTime startedAt)
    : m_startedAt(startedAt)
{
}

std::unique_ptr<WebSocketStateBase> WebSocketStateConnecting::nextState(const metrics::FlatEntry& entry,
                                                                        const std::optional<RtpMediaStats>& stats)
{
    switch (entry.event) {
    case FlatEvent::WEBSOCKET_SESSION_UP:
        return std::make_unique<WebSocketStateConnected>(m_startedAt, entry.timestamp, stats);
    case FlatEvent::WEBSOCKET_EXCEPTION:
        return std::make_unique<WebSocketStateFailedException>(textOf(entry), stats);
    case FlatEvent::WEBSOCKET_RECONNECT_TIMED_OUT:
        return std::make_unique<WebSocketStateTimeout>(microsecondsOf(entry), stats);
    default:
        return nullptr;
    }
}

WebSocketStateConnected::WebSocketStateConnected(SteadyTime startedAt, SteadyTime connectedAt, std::optional<RtpMediaStats> stats)
    : m_connectionTime(std::chrono::duration_cast<std::chrono::milliseconds>(connectedAt - startedAt))
    , m_stats(std::move(stats))
{
    if (m_connectionTime.count() < 0) {
        spdlog::default_logger_raw()->error("WebSocket metric: connection time must not be less then zero");
        m_connectionTime = std::chrono::milliseconds(0);
    }
}

void WebSocketStateConnected::onEnter(WebSocketMetric& metric)
{
    metric.countConnection();
    m_isReconnect = metric.connectionCount() > 1;
}

bool WebSocketStateConnected::report(SdkMetrics& sdk, const RtpMediaStats& stats)
{
    return reportWith(sdk, m_stats, stats,
                      m_isReconnect ? WebSocketEvent::WEBSOCKET_RECONNECTED : WebSocketEvent::WEBSOCKET_CONNECTED,
                      m_connectionTime, std::nullopt);
}

std::unique_ptr<WebSocketStateBase> WebSocketStateConnected::nextState(const metrics::FlatEntry& entry,
                                                                       const std::optional<RtpMediaStats>& stats)
{
    switch (entry.event) {
    case FlatEvent::WEBSOCKET_SESSION_CONNECTING:
        return std::make_unique<WebSocketStateConnecting>(entry.timestamp);
    case FlatEvent::WEBSOCKET_READ_TIMED_OUT:
        return std::make_unique<WebSocketStateFailedPings>(microsecondsOf(entry), stats);
    case FlatEvent::WEBSOCKET_EXCEPTION:
        return std::make_unique<WebSocketStateFailedException>(textOf(entry), stats);
    default:
        return nullptr;
    }
}

WebSocketStateTimeout::WebSocketStateTimeout(std::chrono::microseconds duration, std::optional<RtpMediaStats> stats)
    : m_duration(std::chrono::duration_cast<std::chrono::milliseconds>(duration))
    , m_stats(std::move(stats))
{
}

bool WebSocketStateTimeout::report(SdkMetrics& sdk, const RtpMediaStats& stats)
{
    return reportWith(sdk, m_stats, stats, WebSocketEvent::WEBSOCKET_TIMEOUT, m_duration, std::nullopt);
}

std::unique_ptr<WebSocketStateBase> WebSocketStateTimeout::nextState(const metrics::FlatEntry&,
                                                                     const std::optional<RtpMediaStats>&)
{
    return nullptr;
}

WebSocketStateFailedPings::WebSocketStateFailedPings(std::chrono::microseconds duration, std::optional<RtpMediaStats> stats)
    : m_duration(std::chrono::duration_cast<std::chrono::milliseconds>(duration))
    , m_stats(std::move(stats))
{
}

bool WebSocketStateFailedPings::report(SdkMetrics& sdk, const RtpMediaStats& stats)
{
    return reportWith(sdk, m_stats, stats, WebSocketEvent::WEBSOCKET_FAILED_PINGS, m_duration, std::nullopt);
}

std::unique_ptr<WebSocketStateBase> WebSocketStateFailedPings::nextState(const metrics::FlatEntry& entry,
                                                                         const std::optional<RtpMediaStats>&)
{
    return reconnectOn(entry);
}

WebSocketStateFailedException::WebSocketStateFailedException(std::optional<std::string> error, std::optional<RtpMediaStats> stats)
    : m_error(std::move(error))
    , m_stats(std::move(stats))
{
}

bool WebSocketStateFailedException::report(SdkMetrics& sdk, const RtpMediaStats& stats)
{
    return reportWith(sdk, m_stats, stats, WebSocketEvent::WEBSOCKET_FAILED_EXCEPTION, std::nullopt, m_error);
}

std::unique_ptr<WebSocketStateBase> WebSocketStateFailedException::nextState(const metrics::FlatEntry& entry,
                                                                             const std::optional<RtpMediaStats>&)
{
    return reconnectOn(entry);
}

WebSocketMetric::WebSocketMetric(std::weak_ptr<SdkMetrics> sdkMetrics)
    : m_sdkMetrics(std::move(sdkMetrics))
{
}

void WebSocketMetric::receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats)
{
    if (entry.event < FlatEvent::WEBSOCKET_SESSION_CONNECTING || entry.event > FlatEvent::WEBSOCKET_RECONNECT_TIMED_OUT) {
        return;
    }
    if (!m_state) {
        m_state = std::make_shared<WebSocketStateInitial>();
        m_state->onEnter(*this);
    }
    if (auto next = m_state->nextState(entry, stats)) {
        transitionTo(std::move(next));
    }
}

void WebSocketMetric::transitionTo(std::unique_ptr<WebSocketStateBase> newState)
{
    if (!newState) {
        CALLS_ASSERT_MSG(newState, "WebSocket metric: Attempted transition to null state");
        return;
    }
    spdlog::default_logger_raw()->debug("WebSocket metric: State transition: {} -> {}",
                                        toString(m_state ? m_state->kind() : WebSocketStateKind::UNKNOWN),
                                        toString(newState->kind()));
    m_state = std::move(newState);
    m_state->onEnter(*this);
    m_pendingReports.push_back(m_state);
}

void WebSocketMetric::receiveRtpMediaStats(const RtpMediaStats& stats)
{
    const auto sdk = m_sdkMetrics.lock();
    if (!sdk) {
        m_pendingReports.clear();
        spdlog::default_logger_raw()->error("WebSocket metric: unable to consume events because SdkMetrics is NULL");
        return;
    }
    for (auto it = m_pendingReports.begin(); it != m_pendingReports.end();) {
        it = (*it)->report(*sdk, stats) ? m_pendingReports.erase(it) : std::next(it);
    }
}

} // namespace calls

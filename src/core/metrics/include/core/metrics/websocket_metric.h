#pragma once

// Follows the signaling WebSocket through the hub's WebSocket entries and reports how long each
// connection took to come up, lost connections and reconnections that gave up. Every state entered is
// queued and reports once statistics identify the conversation. Runs under the hub's consumers lock.

#include "core/metrics/metrics_manager.h"
#include "core/metrics/sdk_metrics.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace calls {

class WebSocketMetric;

enum class WebSocketStateKind : std::int32_t {
    UNKNOWN = 0,
    INITIAL,
    WEBSOCKET_CONNECTING,
    WEBSOCKET_CONNECTED,
    WEBSOCKET_TIMEOUT,
    WEBSOCKET_FAILED_PINGS,
    WEBSOCKET_FAILED_EXCEPTION,
};

// "UNKNOWN" for a value past the last one.
std::string_view toString(WebSocketStateKind kind);

class WebSocketStateBase {
public:
    virtual ~WebSocketStateBase() = default;
    virtual void onEnter(WebSocketMetric& metric);
    // True when the state is done and leaves the queue.
    virtual bool report(SdkMetrics& sdk, const RtpMediaStats& stats);
    // The successor for this entry, or null to stay.
    virtual std::unique_ptr<WebSocketStateBase> nextState(const metrics::FlatEntry& entry,
                                                          const std::optional<RtpMediaStats>& stats) = 0;
    virtual WebSocketStateKind kind() const = 0;
};

using SteadyTime = std::chrono::steady_clock::time_point;

class WebSocketStateInitial final : public WebSocketStateBase {
public:
    std::unique_ptr<WebSocketStateBase> nextState(const metrics::FlatEntry& entry,
                                                  const std::optional<RtpMediaStats>& stats) override;
    WebSocketStateKind kind() const override { return WebSocketStateKind::INITIAL; }
};

class WebSocketStateConnecting final : public WebSocketStateBase {
public:
    explicit WebSocketStateConnecting(SteadyTime startedAt);
    std::unique_ptr<WebSocketStateBase> nextState(const metrics::FlatEntry& entry,
                                                  const std::optional<RtpMediaStats>& stats) override;
    WebSocketStateKind kind() const override { return WebSocketStateKind::WEBSOCKET_CONNECTING; }

private:
    SteadyTime m_startedAt;
};

class WebSocketStateConnected final : public WebSocketStateBase {
public:
    WebSocketStateConnected(SteadyTime startedAt, SteadyTime connectedAt, std::optional<RtpMediaStats> stats);
    void onEnter(WebSocketMetric& metric) override;
    bool report(SdkMetrics& sdk, const RtpMediaStats& stats) override;
    std::unique_ptr<WebSocketStateBase> nextState(const metrics::FlatEntry& entry,
                                                  const std::optional<RtpMediaStats>& stats) override;
    WebSocketStateKind kind() const override { return WebSocketStateKind::WEBSOCKET_CONNECTED; }

private:
    std::chrono::milliseconds m_connectionTime{0};
    std::optional<RtpMediaStats> m_stats;
    bool m_isReconnect = false;
};

class WebSocketStateTimeout final : public WebSocketStateBase {
public:
    WebSocketStateTimeout(std::chrono::microseconds duration, std::optional<RtpMediaStats> stats);
    bool report(SdkMetrics& sdk, const RtpMediaStats& stats) override;
    // Final: nothing leaves it.
    std::unique_ptr<WebSocketStateBase> nextState(const metrics::FlatEntry& entry,
                                                  const std::optional<RtpMediaStats>& stats) override;
    WebSocketStateKind kind() const override { return WebSocketStateKind::WEBSOCKET_TIMEOUT; }

private:
    std::chrono::milliseconds m_duration;
    std::optional<RtpMediaStats> m_stats;
};

class WebSocketStateFailedPings final : public WebSocketStateBase {
public:
    WebSocketStateFailedPings(std::chrono::microseconds duration, std::optional<RtpMediaStats> stats);
    bool report(SdkMetrics& sdk, const RtpMediaStats& stats) override;
    std::unique_ptr<WebSocketStateBase> nextState(const metrics::FlatEntry& entry,
                                                  const std::optional<RtpMediaStats>& stats) override;
    WebSocketStateKind kind() const override { return WebSocketStateKind::WEBSOCKET_FAILED_PINGS; }

private:
    std::chrono::milliseconds m_duration;
    std::optional<RtpMediaStats> m_stats;
};

class WebSocketStateFailedException final : public WebSocketStateBase {
public:
    WebSocketStateFailedException(std::optional<std::string> error, std::optional<RtpMediaStats> stats);
    bool report(SdkMetrics& sdk, const RtpMediaStats& stats) override;
    std::unique_ptr<WebSocketStateBase> nextState(const metrics::FlatEntry& entry,
                                                  const std::optional<RtpMediaStats>& stats) override;
    WebSocketStateKind kind() const override { return WebSocketStateKind::WEBSOCKET_FAILED_EXCEPTION; }

private:
    std::optional<std::string> m_error;
    std::optional<RtpMediaStats> m_stats;
};

class WebSocketMetric final : public metrics::EventualMetricConsumer {
public:
    explicit WebSocketMetric(std::weak_ptr<SdkMetrics> sdkMetrics);

    void receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats) override;
    void receiveRtpMediaStats(const RtpMediaStats& stats) override;
    void transitionTo(std::unique_ptr<WebSocketStateBase> newState);

    // Times the connected state was entered.
    std::int32_t connectionCount() const { return m_connectionCount; }
    void countConnection() { ++m_connectionCount; }

private:
    std::weak_ptr<SdkMetrics> m_sdkMetrics;
    std::shared_ptr<WebSocketStateBase> m_state;
    std::deque<std::shared_ptr<WebSocketStateBase>> m_pendingReports;
    std::int32_t m_connectionCount = 0;
};

} // namespace calls

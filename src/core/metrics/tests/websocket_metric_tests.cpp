#include "core/metrics/websocket_metric.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

using namespace calls;
using namespace calls::metrics;
using namespace std::chrono_literals;
using WsEvent = calls::api::dozova::WebSocketEvent;

namespace {

RtpMediaStats stats(std::optional<std::string> conversation)
{
    RtpMediaStats value;
    value.conversationStat.conversationId = std::move(conversation);
    return value;
}

const auto kStart = std::chrono::steady_clock::time_point(100s);

FlatEntry entry(FlatEvent event, std::chrono::nanoseconds at, std::optional<ExtraData> extra = std::nullopt)
{
    return FlatEntry{kStart + at, 0, event, std::move(extra)};
}

struct Report {
    std::string name;
    std::optional<api::dozova::EventValue> value;
    std::optional<std::string> text;
    std::string vcid;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& report)
{
    out << report.name << " value=";
    if (report.value) {
        std::visit([&out](auto v) { out << v; }, *report.value);
    } else {
        out << "none";
    }
    return out << " text=" << report.text.value_or("none") << " vcid=" << report.vcid;
}

class WebSocketMetricTest : public testing::Test {
protected:
    std::vector<Report> reports()
    {
        std::vector<Report> found;
        for (const auto& item : m_collector->pendingClientStats()) {
            const auto& event = std::get<WsEvent>(item);
            found.push_back({event.name, event.value, event.string_value, event.vcid});
        }
        return found;
    }
    void feed(std::initializer_list<FlatEntry> entries, const std::optional<RtpMediaStats>& held = std::nullopt)
    {
        for (const auto& e : entries) {
            m_metric.receiveFlatEntry(e, held);
        }
    }

    std::shared_ptr<SdkMetricsImpl> m_collector = std::static_pointer_cast<SdkMetricsImpl>(
        createSdkMetrics(std::make_shared<foundation::execution::ExecutionContextManager<>>(1)));
    WebSocketMetric m_metric{m_collector};
};

const std::optional<api::dozova::EventValue> kNoValue;

} // namespace

TEST_F(WebSocketMetricTest, ConnectionsReconnectionsAndFailuresAreReportedInOrder)
{
    DefaultLogCapture log;
    feed({entry(FlatEvent::WEBSOCKET_SESSION_UP, 0ms), entry(FlatEvent::WEBSOCKET_READ_TIMED_OUT, 0ms),
          entry(FlatEvent::CALL_STARTED, 0ms)}); // only installs the initial state
    EXPECT_FALSE(log.contains("State transition"));

    feed({entry(FlatEvent::WEBSOCKET_SESSION_CONNECTING, 0ms), entry(FlatEvent::WEBSOCKET_SESSION_CONNECTING, 50ms),
          entry(FlatEvent::WEBSOCKET_READ_TIMED_OUT, 60ms), entry(FlatEvent::WEBSOCKET_SESSION_UP, 120'700us),
          entry(FlatEvent::WEBSOCKET_READ_TIMED_OUT, 1s, std::chrono::microseconds(15'000'000)),
          entry(FlatEvent::WEBSOCKET_SESSION_CONNECTING, 2s), entry(FlatEvent::WEBSOCKET_SESSION_UP, 2300ms),
          entry(FlatEvent::WEBSOCKET_EXCEPTION, 3s, std::string("reset by peer")),
          entry(FlatEvent::WEBSOCKET_SESSION_CONNECTING, 4s), entry(FlatEvent::WEBSOCKET_SESSION_UP, 4s),
          entry(FlatEvent::WEBSOCKET_EXCEPTION, 5s, std::chrono::microseconds(3))});
    EXPECT_TRUE(log.contains("WebSocket metric: State transition: INITIAL -> WEBSOCKET_CONNECTING"));
    EXPECT_TRUE(log.contains("WebSocket metric: State transition: WEBSOCKET_CONNECTING -> WEBSOCKET_CONNECTED"));

    m_metric.receiveRtpMediaStats(stats(std::nullopt));
    EXPECT_TRUE(reports().empty());
    m_metric.receiveRtpMediaStats(stats("conv"));
    const std::vector<Report> expected{
        {"websocket_connected", api::dozova::EventValue(120), std::nullopt, "conv"},
        {"websocket_failed_pings", api::dozova::EventValue(15000), std::nullopt, "conv"},
        {"websocket_reconnected", api::dozova::EventValue(300), std::nullopt, "conv"},
        {"websocket_failed_exception", kNoValue, "reset by peer", "conv"},
        {"websocket_reconnected", api::dozova::EventValue(0), std::nullopt, "conv"},
        {"websocket_failed_exception", kNoValue, std::nullopt, "conv"},
    };
    EXPECT_EQ(reports(), expected);
    m_metric.receiveRtpMediaStats(stats("conv"));
    EXPECT_EQ(reports().size(), expected.size()) << "each state reports once";
    EXPECT_EQ(m_metric.connectionCount(), 3);
}

TEST_F(WebSocketMetricTest, TimeoutIsFinal)
{
    feed({entry(FlatEvent::WEBSOCKET_SESSION_CONNECTING, 0ms),
          entry(FlatEvent::WEBSOCKET_RECONNECT_TIMED_OUT, 1s, std::chrono::microseconds(1999)),
          entry(FlatEvent::WEBSOCKET_SESSION_CONNECTING, 2s), entry(FlatEvent::WEBSOCKET_SESSION_UP, 3s)});
    m_metric.receiveRtpMediaStats(stats("conv"));
    EXPECT_EQ(reports(), (std::vector<Report>{{"websocket_timeout", api::dozova::EventValue(1), std::nullopt, "conv"}}));

    WebSocketMetric other(m_collector);
    other.receiveFlatEntry(entry(FlatEvent::WEBSOCKET_SESSION_CONNECTING, 0ms), std::nullopt);
    other.receiveFlatEntry(entry(FlatEvent::WEBSOCKET_RECONNECT_TIMED_OUT, 1s), std::nullopt);
    other.receiveRtpMediaStats(stats("conv"));
    ASSERT_EQ(reports().size(), 2U);
    EXPECT_EQ(reports()[1].value, api::dozova::EventValue(0)) << "present, not absent";
}

TEST_F(WebSocketMetricTest, StatisticsCapturedWithTheEntryWin)
{
    feed({entry(FlatEvent::WEBSOCKET_SESSION_CONNECTING, 0ms)});
    m_metric.receiveFlatEntry(entry(FlatEvent::WEBSOCKET_SESSION_UP, 10ms), stats("at-entry"));
    m_metric.receiveFlatEntry(entry(FlatEvent::WEBSOCKET_READ_TIMED_OUT, 20ms), std::nullopt);
    // No conversation in the delivery: the connected state reports with its own, the other waits.
    m_metric.receiveRtpMediaStats(stats(std::nullopt));
    ASSERT_EQ(reports().size(), 1U);
    EXPECT_EQ(reports()[0].vcid, "at-entry");
    m_metric.receiveRtpMediaStats(stats("delivered"));
    ASSERT_EQ(reports().size(), 2U);
    EXPECT_EQ(reports()[1], (Report{"websocket_failed_pings", api::dozova::EventValue(0), std::nullopt, "delivered"}));
}

TEST_F(WebSocketMetricTest, NegativeConnectionTimeIsZero)
{
    DefaultLogCapture log;
    feed({entry(FlatEvent::WEBSOCKET_SESSION_CONNECTING, 1s), entry(FlatEvent::WEBSOCKET_SESSION_UP, 0s)});
    m_metric.receiveRtpMediaStats(stats("conv"));
    EXPECT_TRUE(log.contains("WebSocket metric: connection time must not be less then zero"));
    EXPECT_EQ(reports(), (std::vector<Report>{{"websocket_connected", api::dozova::EventValue(0), std::nullopt, "conv"}}));
}

TEST_F(WebSocketMetricTest, GoneCollectorDropsTheQueueEachTime)
{
    DefaultLogCapture log;
    WebSocketMetric metric{std::weak_ptr<SdkMetrics>()};
    metric.receiveFlatEntry(entry(FlatEvent::WEBSOCKET_SESSION_CONNECTING, 0ms), std::nullopt);
    metric.receiveRtpMediaStats(stats("conv"));
    metric.receiveRtpMediaStats(stats("conv"));
    EXPECT_EQ(log.count("WebSocket metric: unable to consume events because SdkMetrics is NULL"), 2U);

    metric.transitionTo(nullptr);
    EXPECT_TRUE(log.contains("WebSocket metric: Attempted transition to null state"));
}

#include "core/signaling/message_dispatcher.h"

#include "test_support/default_log_capture.h"
#include "test_support/websocket_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <regex>

using namespace calls::signaling;
using calls::common::TaskExecutor;
using calls::common::TaskThread;
using rudiv::test_support::TrustedTestServerIdentity;
using rudiv::test_support::WebSocketTestServer;
using namespace std::chrono_literals;

namespace {

constexpr auto kBound = 10s;

// What the callbacks saw, with waits on it.
class Seen {
public:
    void add(std::string entry)
    {
        {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(std::move(entry));
        }
        m_changed.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kBound, [&] { return m_entries.size() >= count; });
    }
    bool waitForEntry(const std::string& entry)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kBound,
                                  [&] { return std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end(); });
    }
    std::vector<std::string> entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_entries;
};

class NoMetrics final : public calls::metrics::EventSink {
public:
    void addEvent(std::int32_t, std::int64_t) override {}
    void addEventWithExtra(std::int32_t, std::int64_t, std::uint64_t) override {}
};

template <class T>
bool readyWithin(std::future<T>& future, std::chrono::milliseconds bound = kBound)
{
    return future.wait_for(bound) == std::future_status::ready;
}

template <class T>
bool broken(std::future<T>& future)
{
    try {
        future.get();
    } catch (const std::future_error& error) {
        return error.code() == std::future_errc::broken_promise;
    }
    return false;
}

std::int64_t sequenceOf(const std::string& text)
{
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(R"("sequence":(-?\d+))")))
        return -1;
    return std::stoll(match[1]);
}

class DispatcherTest : public testing::Test {
protected:
    ~DispatcherTest() override
    {
        dispatcher.setWebSocketClient(nullptr);
        clients.clear();
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
    }

    static void drain()
    {
        std::promise<void> done;
        TaskExecutor::getInstanceRef().post(TaskThread::internal, [&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(kBound), std::future_status::ready);
    }

    // A client on the dispatcher, connected to the server, attached as the outlet.
    std::shared_ptr<WebSocketClient> connect(WebSocketTestServer& server, std::int32_t reconnectTimeoutMs = 30000)
    {
        calls::RTCWebSocketConfig websocket;
        websocket.reconnect_timeout_ms = reconnectTimeoutMs;
        auto config = WebSocketClient::makeConfig(websocket, std::nullopt);
        config.idleTimeout = std::chrono::nanoseconds::max();
        auto client = std::make_shared<WebSocketClient>(
            "1.0", "en", WebSocketClient::ClientDescription{"desktop", "linux", true},
            [this](std::shared_ptr<calls::events::SignalingConnection> event) {
                connection.add(
                    fmt::format("{}{}", event->connected ? "up" : "down", event->reconnectionTimedOut ? " given up" : ""));
            },
            dispatcher, metrics, calls::FeatureConfig{}, 0, std::nullopt, config);
        dispatcher.setWebSocketClient(client);
        clients.push_back(client);
        const std::size_t ups = connection.entries().size() + 1;
        EXPECT_TRUE(client->connectAsync(
            {"desktop", fmt::format("wss://calls.test:{}/ws", server.port()), std::vector<std::string>{"127.0.0.1"}}, 1));
        EXPECT_TRUE(connection.waitFor(ups));
        return client;
    }

    template <class Command>
    CommandCallbacks<Command, void> recording(const std::string& name)
    {
        CommandCallbacks<Command, void> callbacks;
        callbacks.onSent = [this, name](bool sent) { seen.add(name + (sent ? " sent" : " not sent")); };
        callbacks.onResponse = [this, name](const ResponseOfT<Command>& response) {
            seen.add(name + " answered by " + formatResponseTitle(response));
        };
        callbacks.onError = [this, name](const Error& error) { seen.add(name + " failed with " + formatErrorTitle(error)); };
        return callbacks;
    }

    std::shared_ptr<foundation::execution::ExecutionContextManager<>> manager =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
    bool executorCreated = [this] {
        TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager));
        return true;
    }();
    DefaultLogCapture log;
    TrustedTestServerIdentity identity;
    NoMetrics metrics;
    Seen seen;
    Seen connection;
    std::shared_ptr<int> engine = std::make_shared<int>(0);
    MessageDispatcher dispatcher{engine, TaskExecutor::getInstanceRef()};
    std::vector<std::shared_ptr<WebSocketClient>> clients;
};

TEST_F(DispatcherTest, AnswersOutOfOrderReachTheirCommandsAndMalformedFramesInBetweenAreDropped)
{
    dispatcher.subscribe<ConversationEnded>([this](const ConversationEnded& e) { seen.add("handler " + formatErrorTitle(e)); },
                                            TaskThread::internal);
    dispatcher.subscribe<Hungup>([this](const Hungup& h) { seen.add("handler " + formatNotificationTitle(h)); },
                                 TaskThread::internal);
    WebSocketTestServer server(identity.serverContext(), WebSocketTestServer::Behaviour::Collect);
    connect(server);

    HangupCommand hangup;
    hangup.reason = HangupReason::HUNGUP;
    auto hangupFutures = dispatcher.sendAsync(hangup, recording<HangupCommand>("hangup"));
    auto acceptFutures = dispatcher.sendAsync(AcceptCallCommand{}, recording<AcceptCallCommand>("accept"));
    auto holdFutures = dispatcher.sendAsync(HoldCommand{});
    EXPECT_EQ(server.waitForMessage(), R"({"command":"hangup","sequence":1,"reason":"HUNGUP"})");
    EXPECT_EQ(server.waitForMessage(), R"({"command":"accept-call","sequence":2,"mediaSettings":{}})");
    EXPECT_EQ(server.waitForMessage(), R"({"command":"hold","sequence":3,"hold":false})");

    for (
        const char* text :
        {"not json", "42", R"({"type":"notification"})", R"({"type":"command","command":"x"})",
         R"({"type":"response","sequence":3,"response":"hold","stamp":5})",
         R"({"type":"notification","notification":"hungup","participantId":"x"})",
         R"({"type":"error","sequence":1,"error":"conversation-ended","message":"over","reason":"HUNGUP"})",
         R"({"type":"response","sequence":2,"response":"accept-call","stamp":9})",
         R"({"type":"notification","notification":"hungup","participantId":5,"participantType":"USER","reason":"HUNGUP","stamp":7})"})
        server.send(text);

    ASSERT_TRUE(readyWithin(holdFutures.answered));
    EXPECT_TRUE(holdFutures.sent.get());
    EXPECT_TRUE(holdFutures.answered.get());
    ASSERT_TRUE(readyWithin(hangupFutures.answered));
    EXPECT_TRUE(hangupFutures.sent.get());
    EXPECT_FALSE(hangupFutures.answered.get());
    ASSERT_TRUE(readyWithin(acceptFutures.answered));
    EXPECT_TRUE(acceptFutures.answered.get());
    ASSERT_TRUE(seen.waitFor(6));
    drain();
    EXPECT_EQ(seen.entries(),
              (std::vector<std::string>{"hangup sent", "accept sent", "hangup failed with 'conversation-ended' error (seq: 1)",
                                        "handler 'conversation-ended' error (seq: 1)",
                                        "accept answered by 'accept-call' response (seq: 2)", "handler 'hungup' notification"}));
    EXPECT_EQ(dispatcher.maxStamp(), 9);
    EXPECT_EQ(log.count("error signaling::readMessage(): On message parse:"), 2u);
    EXPECT_TRUE(log.contains("On message deserialization: JSON Parsing failed - provided NVP (notification) not found"));
    EXPECT_TRUE(log.contains("On message deserialization: 'command' message type is not supported"));
    EXPECT_TRUE(log.contains("On 'hungup' notification deserialization:"));
    EXPECT_TRUE(log.contains("debug Calling 'accept-call' response (seq: 2) receive internal callback"));
}

TEST_F(DispatcherTest, AnotherKindUnderTheSequenceBreaksAnsweredAndUnmatchedAnswersReachOnlyTheNameHandlers)
{
    dispatcher.subscribe<HangupResponse>([this](const HangupResponse& r) { seen.add("handler " + formatResponseTitle(r)); },
                                         TaskThread::internal);
    WebSocketTestServer server(identity.serverContext(), WebSocketTestServer::Behaviour::Collect);
    connect(server);
    auto futures = dispatcher.sendAsync(HangupCommand{}, recording<HangupCommand>("hangup"));
    ASSERT_EQ(sequenceOf(server.waitForMessage().value_or("")), 1);
    server.send(R"({"type":"response","sequence":1,"response":"hold"})");
    ASSERT_TRUE(readyWithin(futures.answered));
    EXPECT_TRUE(broken(futures.answered));

    server.send(R"({"type":"response","sequence":1,"response":"hangup"})");
    server.send(R"({"type":"response","response":"hangup"})");
    ASSERT_TRUE(seen.waitFor(3));
    EXPECT_EQ(
        seen.entries(),
        (std::vector<std::string>{"hangup sent", "handler 'hangup' response (seq: 1)", "handler 'hangup' response (seq: null)"}));
}

TEST_F(DispatcherTest, ASilentServerBlocksNothingAReconnectKeepsTheNumbersAndANewConnectionRenumbers)
{
    dispatcher.subscribe<Hungup>([this](const Hungup&) { seen.add("hungup"); }, TaskThread::internal);
    WebSocketTestServer server(identity.serverContext(), WebSocketTestServer::Behaviour::Collect);
    connect(server);

    auto silent = dispatcher.sendAsync(HangupCommand{});
    ASSERT_EQ(sequenceOf(server.waitForMessage().value_or("")), 1);
    auto answered = dispatcher.sendAsync(AcceptCallCommand{});
    ASSERT_EQ(sequenceOf(server.waitForMessage().value_or("")), 2);
    server.send(
        R"({"type":"notification","notification":"hungup","participantId":5,"participantType":"USER","reason":"HUNGUP","stamp":40})");
    server.send(R"({"type":"response","sequence":2,"response":"accept-call"})");
    ASSERT_TRUE(readyWithin(answered.answered));
    EXPECT_TRUE(answered.answered.get());
    ASSERT_TRUE(seen.waitFor(1));
    EXPECT_EQ(silent.answered.wait_for(100ms), std::future_status::timeout);

    ASSERT_TRUE(server.waitForUpgrade());
    server.dropConnections();
    const auto retry = server.waitForUpgrade();
    ASSERT_TRUE(retry);
    EXPECT_NE(retry->target.find("recoverTs=40&tgt=retry"), std::string::npos) << retry->target;
    ASSERT_TRUE(connection.waitFor(3));
    auto afterReconnect = dispatcher.sendAsync(HoldCommand{});
    ASSERT_EQ(sequenceOf(server.waitForMessage().value_or("")), 3);
    server.send(R"({"type":"response","sequence":1,"response":"hangup"})");
    ASSERT_TRUE(readyWithin(silent.answered));
    EXPECT_TRUE(silent.answered.get());

    // A new connection starts afresh: the waiter left over is dropped and numbering restarts.
    WebSocketTestServer second(identity.serverContext(), WebSocketTestServer::Behaviour::Collect);
    connect(second);
    ASSERT_TRUE(readyWithin(afterReconnect.answered));
    EXPECT_TRUE(broken(afterReconnect.answered));
    EXPECT_EQ(dispatcher.maxStamp(), 0);
    auto fresh = dispatcher.sendAsync(HoldCommand{});
    EXPECT_EQ(sequenceOf(second.waitForMessage().value_or("")), 1);
}

TEST_F(DispatcherTest, AWriteAfterTheServerWentAwayReportsSentFalseAndRemovesTheWaiter)
{
    dispatcher.subscribe<HangupResponse>([this](const HangupResponse& r) { seen.add("handler " + formatResponseTitle(r)); },
                                         TaskThread::internal);
    auto server = std::make_unique<WebSocketTestServer>(identity.serverContext(), WebSocketTestServer::Behaviour::Collect);
    connect(*server, 300);
    server.reset();
    ASSERT_TRUE(connection.waitForEntry("down"));
    // Queued while the client tries to reconnect, failed when it gives up.
    auto queued = dispatcher.sendAsync(HoldCommand{});
    ASSERT_TRUE(connection.waitForEntry("down given up"));
    ASSERT_TRUE(readyWithin(queued.sent));
    EXPECT_FALSE(queued.sent.get());
    EXPECT_TRUE(broken(queued.answered));

    auto late = dispatcher.sendAsync(HangupCommand{}, recording<HangupCommand>("hangup"));
    ASSERT_TRUE(readyWithin(late.sent));
    EXPECT_FALSE(late.sent.get());
    EXPECT_TRUE(broken(late.answered));
    dispatcher.handleMessage(R"({"type":"response","sequence":2,"response":"hangup"})");
    ASSERT_TRUE(seen.waitFor(2));
    EXPECT_EQ(seen.entries(), (std::vector<std::string>{"hangup not sent", "handler 'hangup' response (seq: 2)"}));
}

TEST_F(DispatcherTest, WithoutAnOutletOrAnOwnerNothingIsSentAndBothFuturesBreak)
{
    auto first = dispatcher.sendAsync(HangupCommand{}, recording<HangupCommand>("hangup"));
    auto second = dispatcher.sendAsync(UpdateDisplayLayoutCommand{}, {}, 1s);
    ASSERT_TRUE(readyWithin(second.sent));
    EXPECT_TRUE(broken(first.sent));
    EXPECT_TRUE(broken(first.answered));
    EXPECT_TRUE(broken(second.sent));
    EXPECT_TRUE(log.contains("error Sending 'hangup' command (seq: 1) failed: signaling not initialized"));
    EXPECT_TRUE(log.contains("error Sending 'update-display-layout' command (seq: 2) failed: transport not initialized"));

    std::promise<void> release;
    TaskExecutor::getInstanceRef().post(TaskThread::internal, [gate = release.get_future().share()] { gate.wait(); });
    auto orphan = dispatcher.sendAsync(HoldCommand{});
    engine.reset();
    release.set_value();
    ASSERT_TRUE(readyWithin(orphan.sent));
    EXPECT_TRUE(broken(orphan.sent));
    EXPECT_TRUE(broken(orphan.answered));
    EXPECT_FALSE(log.contains("'hold' command"));
    EXPECT_TRUE(seen.entries().empty());
}

TEST_F(DispatcherTest, StampsOnlyGrowUntilAReset)
{
    const std::pair<const char*, std::int64_t> steps[] = {
        {R"({"type":"notification","notification":"unheard-of","stamp":10})", 10},
        {R"({"type":"notification","notification":"unheard-of","stamp":5})", 10},
        {R"({"type":"notification","notification":"unheard-of"})", 10},
        {"{}", 10},
        {R"({"type":"response","response":"hold","stamp":11})", 11},
    };
    for (const auto& [text, stamp] : steps) {
        dispatcher.handleMessage(text);
        drain();
        EXPECT_EQ(dispatcher.maxStamp(), stamp) << text;
    }
    EXPECT_TRUE(log.contains("info signaling::deserializeMessage(): Deserialized generic notification"));
    EXPECT_TRUE(log.contains("On message deserialization: JSON Parsing failed - provided NVP (type) not found"));
    dispatcher.reset();
    dispatcher.handleMessage(R"({"type":"notification","notification":"unheard-of","stamp":-3})");
    drain();
    EXPECT_EQ(dispatcher.maxStamp(), 0);
}

TEST(CommandTitles, FormsOfTheFourTitles)
{
    HoldCommand hold;
    hold.sequence = 7;
    EXPECT_EQ(formatCommandTitle(hold), "'hold' command (seq: 7)");
    RecoverResponse recover;
    recover.response = "recover";
    EXPECT_EQ(formatResponseTitle(recover), "'recover' response (seq: null)");
    NoCall error;
    error.error = "no-call";
    error.sequence = -4;
    EXPECT_EQ(formatErrorTitle(error), "'no-call' error (seq: -4)");
    Hungup hungup;
    hungup.notification = "hungup";
    EXPECT_EQ(formatNotificationTitle(hungup), "'hungup' notification");

    CommandPromises promises;
    auto futures = promises.getFutures();
    try {
        promises.getFutures();
        ADD_FAILURE() << "a second getFutures must throw";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::future_already_retrieved);
    }
}

} // namespace

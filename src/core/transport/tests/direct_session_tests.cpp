// Two parties of a direct call in one process. Each has its WebRTC client and its own signaling
// link (the real dispatcher and WebSocket client) to a test server; the two servers relay
// transmit-data to the other party as transmitted-data, as the signaling server does.

#include "webrtc_call_support.h"

#include "core/exec/task_queue.h"
#include "core/signaling/message_dispatcher.h"
#include "core/signaling/notifications.h"
#include "test_support/default_log_capture.h"
#include "test_support/websocket_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

using namespace rtc_test;
using calls::ParticipantKeyInternal;
using calls::common::TaskExecutor;
using calls::common::TaskThread;
using calls::signaling::IdType;
using calls::signaling::Topology;
using rudiv::test_support::TrustedTestServerIdentity;
using rudiv::test_support::WebSocketTestServer;

namespace {

const ParticipantKeyInternal kAlice(1001, IdType::USER);
const ParticipantKeyInternal kBob(2002, IdType::USER);

class NoMetrics final : public calls::metrics::EventSink {
public:
    void addEvent(std::int32_t, std::int64_t) override {}
    void addEventWithExtra(std::int32_t, std::int64_t, std::uint64_t) override {}
};

std::int64_t sequenceOf(const std::string& text)
{
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(R"("sequence":(-?\d+))")))
        return -1;
    return std::stoll(match[1]);
}

// The "data" member, the last one the dispatcher writes for transmit-data.
std::string dataOf(const std::string& text)
{
    const auto at = text.find("\"data\":");
    return at == std::string::npos ? std::string("null") : text.substr(at + 7, text.size() - at - 8);
}

// One side of the call.
class Party {
public:
    Party(std::string name, ParticipantKeyInternal self, TrustedTestServerIdentity& identity)
        : m_name(std::move(name))
        , m_self(self)
        , server(identity.serverContext(), WebSocketTestServer::Behaviour::Collect)
    {
        dispatcher.subscribe<calls::signaling::TransmittedData>(
            [this](const calls::signaling::TransmittedData& data) {
                client.handleTransmittedData(
                    ParticipantKeyInternal(data.participantId, data.participantType, data.deviceIdx.value_or(0)), data.data);
            },
            TaskThread::internal);
    }

    ~Party()
    {
        client.close();
        dispatcher.setWebSocketClient(nullptr);
        if (m_webSocket)
            m_webSocket->stop();
    }

    void connect()
    {
        calls::RTCWebSocketConfig websocket;
        auto config = calls::signaling::WebSocketClient::makeConfig(websocket, std::nullopt);
        config.idleTimeout = std::chrono::nanoseconds::max();
        m_webSocket = std::make_shared<calls::signaling::WebSocketClient>(
            "1.0", "en", calls::signaling::WebSocketClient::ClientDescription{"desktop", "linux", true},
            [this](std::shared_ptr<calls::events::SignalingConnection> event) {
                m_events.update([&] { m_connected = event->connected; });
            },
            dispatcher, m_metrics, calls::FeatureConfig{}, 0, std::nullopt, config);
        dispatcher.setWebSocketClient(m_webSocket);
        ASSERT_TRUE(m_webSocket->connectAsync(
            {"desktop", fmt::format("wss://calls.test:{}/ws", server.port()), std::vector<std::string>{"127.0.0.1"}}, 1));
        ASSERT_TRUE(m_events.waitFor([&] { return m_connected; }));
    }

    void start(std::int64_t peerConnectionTimeoutMs)
    {
        auto config = makeConfig(&published, nullptr);
        config.signalingDispatcher = &dispatcher;
        config.transport.defaultPeerConnectionTimeoutMs = peerConnectionTimeoutMs;
        client.createSession(std::move(config));
        ASSERT_TRUE(client.runAsync(m_name, m_self, {}, nullptr, true, false));
        client.getSession()->subscribe(
            AudioFrameCallback([this](const calls::AudioStreamKeyInternal& key, const AudioChunk& chunk) {
                // Decoded noise from the other side, not the silence of a track that has no media yet.
                const bool heard = std::any_of(chunk.samples, chunk.samples + chunk.frames * chunk.channels,
                                               [](std::int16_t sample) { return sample != 0; });
                if (heard && key.participantKey == m_remote)
                    m_events.update([&] { ++m_heardFrames; });
            }));
        client.resetTopology(Topology::DIRECT);
    }

    void expect(ParticipantKeyInternal remote) { m_remote = remote; }
    bool waitHeard(int frames)
    {
        return m_events.waitFor([&] { return m_heardFrames >= frames; }, 20s);
    }

    RecordingEvents published;
    WebRTCClient client{published, 2s};
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    calls::signaling::MessageDispatcher dispatcher{owner, TaskExecutor::getInstanceRef()};
    WebSocketTestServer server;

private:
    std::string m_name;
    ParticipantKeyInternal m_self;
    ParticipantKeyInternal m_remote;
    Events m_events;
    bool m_connected = false;
    int m_heardFrames = 0;
    NoMetrics m_metrics;
    std::shared_ptr<calls::signaling::WebSocketClient> m_webSocket;
};

class DirectSessionTest : public testing::Test {
protected:
    DirectSessionTest()
    {
        TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(m_contexts));
        alice = std::make_unique<Party>("alice-call", kAlice, identity);
        bob = std::make_unique<Party>("bob-call", kBob, identity);
    }

    ~DirectSessionTest() override
    {
        alice.reset();
        bob.reset();
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
    }

    // Each server answers its party's commands and hands transmit-data to the other party, after
    // `rewrite` (which may drop it by returning nothing).
    void relay(std::function<std::optional<std::string>(std::string)> rewrite = {})
    {
        const auto link = [this, rewrite](Party& from, Party& to, const ParticipantKeyInternal& sender) {
            from.server.setResponder([this, &to, sender, rewrite](const std::string& text) -> std::vector<std::string> {
                const auto sequence = sequenceOf(text);
                if (text.find(R"("command":"switch-topology")") != std::string::npos) {
                    std::lock_guard lock(m_mutex);
                    switchRequests.push_back(text);
                    return {fmt::format(R"({{"type":"response","sequence":{},"response":"switch-topology"}})", sequence)};
                }
                if (text.find(R"("command":"transmit-data")") == std::string::npos)
                    return {};
                auto data = dataOf(text);
                const auto forwarded = rewrite ? rewrite(data) : std::optional<std::string>(data);
                if (forwarded) {
                    to.server.send(fmt::format(R"({{"type":"notification","notification":"transmitted-data","participantId":{},)"
                                               R"("participantType":"USER","peerId":{{"id":1,"type":"REMOTE"}},"data":{}}})",
                                               sender.id, *forwarded));
                }
                return {fmt::format(R"({{"type":"response","sequence":{},"response":"transmit-data"}})", sequence)};
            });
        };
        link(*alice, *bob, kAlice);
        link(*bob, *alice, kBob);
    }

    std::vector<std::string> switches()
    {
        std::lock_guard lock(m_mutex);
        return switchRequests;
    }

    std::shared_ptr<foundation::execution::ExecutionContextManager<>> m_contexts =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
    TrustedTestServerIdentity identity;
    std::unique_ptr<Party> alice;
    std::unique_ptr<Party> bob;
    std::mutex m_mutex;
    std::vector<std::string> switchRequests;
};

} // namespace

TEST_F(DirectSessionTest, TwoPartiesConnectDirectlyAndHearEachOther)
{
    DefaultLogCapture log;
    relay();
    alice->connect();
    bob->connect();
    alice->expect(kBob);
    bob->expect(kAlice);
    alice->start(30000);
    bob->start(30000);
    alice->client.setMaster();
    // Only the transport master offers: Bob's request does nothing.
    bob->client.requestPeerUpdate(kAlice, std::nullopt, {});
    alice->client.requestPeerUpdate(kBob, std::nullopt, {});

    EXPECT_TRUE(alice->published.waitFor("direct CONNECTED desired true")) << "alice";
    EXPECT_TRUE(bob->published.waitFor("direct CONNECTED desired true")) << "bob";
    EXPECT_TRUE(alice->waitHeard(20)) << "alice hears bob";
    EXPECT_TRUE(bob->waitHeard(20)) << "bob hears alice";

    EXPECT_TRUE(log.contains(fmt::format(
        "{} SDP Offer creation with SdpOfferOptions(useP2PRelay=null, iceRestart=false) enqueued", calls::toDescription(kBob))));
    EXPECT_TRUE(log.contains(fmt::format("{} SDP Answer local setup done", calls::toDescription(kAlice))));
    EXPECT_TRUE(log.contains(
        fmt::format("{} SDP Answer remote setup with SdpOptions(useP2PRelay=false) done", calls::toDescription(kBob))));
    EXPECT_FALSE(log.contains(fmt::format("{} SDP Offer creation", calls::toDescription(kAlice))));
    EXPECT_TRUE(switches().empty());
    const auto events = alice->published.all();
    EXPECT_EQ(std::count(events.begin(), events.end(), "topology DIRECT"), 1);
    EXPECT_NE(std::find(events.begin(), events.end(), "direct reconnect 0 of 1"), events.end());
}

TEST_F(DirectSessionTest, CandidatesThatLeadNowhereEndInASwitchRequestAndATimeOut)
{
    // Every candidate points at a socket that never answers.
    boost::asio::io_context io;
    boost::asio::ip::udp::socket sink(io, boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    const auto port = sink.local_endpoint().port();
    relay([port](std::string data) -> std::optional<std::string> {
        if (data.find(R"("candidate":{)") == std::string::npos)
            return data;
        return std::regex_replace(data, std::regex(R"(127\.0\.0\.1 \d+)"), fmt::format("127.0.0.1 {}", port));
    });
    alice->connect();
    bob->connect();
    DefaultLogCapture log;
    alice->start(3000);
    bob->start(3000);
    alice->client.setMaster();
    alice->client.requestPeerUpdate(kBob, std::nullopt, {});

    for (auto* party : {alice.get(), bob.get()}) {
        EXPECT_TRUE(party->published.waitFor("direct CONNECTING desired true"));
        EXPECT_TRUE(party->published.waitFor("direct TIMED_OUT desired true"));
        const auto events = party->published.all();
        EXPECT_EQ(std::find(events.begin(), events.end(), "direct CONNECTED desired true"), events.end());
        const auto session = party->client.getSession();
        EXPECT_EQ(session->signalingThread()->BlockingCall([&] { return session->topologyController().getDirectState(); }),
                  calls::transport::TopologyState::TIMED_OUT);
    }
    const auto requests = switches();
    // One for each side's ICE time-out; a later failure of a peer that never connected adds its own.
    ASSERT_GE(requests.size(), 2u);
    for (const auto& request : requests)
        EXPECT_TRUE(std::regex_match(
            request, std::regex(R"(\{"command":"switch-topology","sequence":\d+,"topology":"SERVER","force":false\})")))
            << request;
    EXPECT_TRUE(log.contains(fmt::format("State of {} PeerConnection has not changed to connecting; requesting a topology switch",
                                         calls::toDescription(kBob))));
    EXPECT_TRUE(log.contains(fmt::format("{} PeerConnection timeout", calls::toDescription(kAlice))));
}

TEST_F(DirectSessionTest, AnUnparsableOfferIsLoggedAndNothingIsSent)
{
    relay();
    alice->connect();
    bob->connect();
    bob->start(30000);
    DefaultLogCapture log;
    bob->client.setPeerOffer(kAlice, "v=0\r\nthis is no offer\r\n", {});
    const auto session = bob->client.getSession();
    const auto parseError = fmt::format("On {} SDP Offer parse:", calls::toDescription(kAlice));
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!log.contains(parseError) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(log.contains(parseError));
    EXPECT_EQ(session->signalingThread()->BlockingCall([&] { return session->findPeerImpl(kAlice); }), nullptr);
    EXPECT_FALSE(log.contains("Serializing 'transmit-data'"));
}

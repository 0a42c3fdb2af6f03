// Sessions driven through the real signaling link (dispatcher and WebSocket client) to test
// servers. Direct calls: two parties in one process whose servers relay transmit-data to the
// other party as transmitted-data, as the signaling server does. Server calls: a test WebRTC peer
// plays the media server.

#include "webrtc_call_support.h"

#include "core/exec/task_queue.h"
#include "core/transport/data_channel_command_sender.h"
#include "core/transport/sdp_munging.h"
#include "core/signaling/message_dispatcher.h"
#include "core/signaling/notifications.h"
#include "test_support/default_log_capture.h"
#include "test_support/websocket_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/json.hpp>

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
        dispatcher.subscribe<calls::signaling::ProducerUpdated>(
            [this](const calls::signaling::ProducerUpdated& offer) {
                client.setProducerOffer(offer.description, offer.sessionId);
            },
            TaskThread::internal);
        dispatcher.setTransportClient(std::make_shared<calls::transport::DataChannelCommandSender>(client));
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

    void start(std::int64_t peerConnectionTimeoutMs, Topology topology = Topology::DIRECT)
    {
        auto config = makeConfig(&published, &candidates);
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
        client.resetTopology(topology);
    }

    void expect(ParticipantKeyInternal remote) { m_remote = remote; }
    bool waitHeard(int frames)
    {
        return m_events.waitFor([&] { return m_heardFrames >= frames; }, 20s);
    }

    RecordingEvents published;
    Events candidateEvents;
    CandidateQueue candidates{candidateEvents};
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

class SignaledSessionTest : public testing::Test {
protected:
    SignaledSessionTest()
    {
        TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(m_contexts));
        alice = std::make_unique<Party>("alice-call", kAlice, identity);
        bob = std::make_unique<Party>("bob-call", kBob, identity);
    }

    ~SignaledSessionTest() override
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

TEST_F(SignaledSessionTest, TwoPartiesConnectDirectlyAndHearEachOther)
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

TEST_F(SignaledSessionTest, CandidatesThatLeadNowhereEndInASwitchRequestAndATimeOut)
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

TEST_F(SignaledSessionTest, AnUnparsableOfferIsLoggedAndNothingIsSent)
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

TEST_F(SignaledSessionTest, TheMediaServersOfferIsAnsweredAndTheCommandChannelCarriesChangeSimulcast)
{
    Events events;
    ServerStandIn media(events);
    // A data section in the offer gives the client's channels their transport.
    ASSERT_TRUE(media.pc().CreateDataChannelOrError("server-control", nullptr).ok());
    applyDescription(events,
                     [&](StepResult& r) { media.pc().SetLocalDescription(rtc::make_ref_counted<LocalDescriptionDone>(r)); });
    const auto gathered = std::chrono::steady_clock::now() + kWait;
    while (media.pc().ice_gathering_state() != webrtc::PeerConnectionInterface::kIceGatheringComplete &&
           std::chrono::steady_clock::now() < gathered)
        std::this_thread::sleep_for(20ms);
    std::string offer;
    ASSERT_TRUE(media.pc().local_description()->ToString(&offer));

    std::optional<std::string> acceptProducer;
    alice->server.setResponder([&](const std::string& text) -> std::vector<std::string> {
        if (text.find(R"("command":"accept-producer")") == std::string::npos)
            return {};
        events.update([&] { acceptProducer = text; });
        return {fmt::format(R"({{"type":"response","sequence":{},"response":"accept-producer"}})", sequenceOf(text))};
    });
    alice->connect();
    alice->start(30000, Topology::SERVER);
    alice->server.send(boost::json::serialize(boost::json::object{
        {"type", "notification"}, {"notification", "producer-updated"}, {"description", offer}, {"sessionId", "s-7"}}));

    ASSERT_TRUE(events.waitFor([&] { return acceptProducer.has_value(); }));
    const auto accept = boost::json::parse(*acceptProducer).as_object();
    EXPECT_EQ(accept.at("sessionId").as_string(), "s-7");
    std::vector<std::string> ssrcs;
    for (const auto& ssrc : accept.at("ssrcs").as_array())
        ssrcs.emplace_back(ssrc.as_string());
    EXPECT_EQ(ssrcs, calls::transport::extractSsrcs(offer));
    EXPECT_FALSE(ssrcs.empty());
    const std::string answer(accept.at("description").as_string());
    EXPECT_NE(answer.find("a=rtcp-fb:111 nack pli"), std::string::npos) << "the answer is rewritten before it is sent";
    applyDescription(events, [&](StepResult& r) {
        media.pc().SetRemoteDescription(webrtc::CreateSessionDescription(webrtc::SdpType::kAnswer, answer),
                                        rtc::make_ref_counted<RemoteDescriptionDone>(r));
    });

    const auto opened = std::chrono::steady_clock::now() + kWait;
    bool open = false;
    while (!open && std::chrono::steady_clock::now() < opened) {
        trickle(events, alice->candidates, media.pc());
        open = events.waitFor(
            [&] {
                return std::find(media.openLabels.begin(), media.openLabels.end(), "producerCommand") != media.openLabels.end();
            },
            50ms);
    }
    ASSERT_TRUE(open);
    EXPECT_TRUE(alice->published.waitFor("server CONNECTED desired true"));
    EXPECT_TRUE(alice->published.waitFor("channel reset producerCommand"));
    EXPECT_TRUE(alice->published.waitFor("server reconnected true"));

    calls::signaling::ChangeSimulcastCommand simulcast;
    simulcast.mediaSource = "CAMERA";
    simulcast.layers = {{"h", 1280, 720, 30, 1500}};
    auto futures = alice->dispatcher.sendAsync(simulcast);
    ASSERT_EQ(futures.sent.wait_for(kWait), std::future_status::ready);
    EXPECT_TRUE(futures.sent.get());
    std::string command;
    ASSERT_TRUE(events.waitFor([&] {
        for (const auto& text : media.received) {
            if (text.find("change-simulcast") != std::string::npos)
                command = text;
        }
        return !command.empty();
    }));
    const auto sequence = sequenceOf(command);
    EXPECT_EQ(command,
              fmt::format(R"({{"command":"change-simulcast","sequence":{},"mediaSource":"CAMERA","layers":)"
                          R"([{{"rid":"h","width":1280,"height":720,"fps":30,"bitrateKbps":1500}}]}})",
                          sequence));
    ASSERT_TRUE(media.channel("producerCommand")
                    ->Send(webrtc::DataBuffer(
                        fmt::format(R"({{"type":"response","sequence":{},"response":"change-simulcast"}})", sequence))));
    ASSERT_EQ(futures.answered.wait_for(kWait), std::future_status::ready);
    EXPECT_TRUE(futures.answered.get());
}

TEST_F(SignaledSessionTest, TheConsumerOffersWithAllocateConsumerAndTakesTheAnswer)
{
    Events events;
    std::optional<std::string> allocate;
    alice->server.setResponder([&](const std::string& text) -> std::vector<std::string> {
        if (text.find(R"("command":"allocate-consumer")") != std::string::npos)
            events.update([&] { allocate = text; });
        return {};
    });
    alice->connect();
    alice->start(30000, Topology::SERVER);
    DefaultLogCapture log;
    alice->client.createConsumerOffer();
    ASSERT_TRUE(events.waitFor([&] { return allocate.has_value(); }));
    const auto body = boost::json::parse(*allocate).as_object();
    const std::string description(body.at("description").as_string());
    EXPECT_TRUE(description.starts_with("v=0\r\n"));
    const auto& capabilities = body.at("capabilities").as_object();
    EXPECT_EQ(capabilities.at("producerNotificationDataChannelVersion").as_int64(), 7);
    EXPECT_FALSE(capabilities.contains("simulcast"));

    // A stand-in answers the offer as the media server would.
    ServerStandIn media(events);
    applyDescription(events, [&](StepResult& r) {
        media.pc().SetRemoteDescription(webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, description),
                                        rtc::make_ref_counted<RemoteDescriptionDone>(r));
    });
    applyDescription(events,
                     [&](StepResult& r) { media.pc().SetLocalDescription(rtc::make_ref_counted<LocalDescriptionDone>(r)); });
    std::string answer;
    ASSERT_TRUE(media.pc().local_description()->ToString(&answer));
    alice->client.setConsumerAnswer(answer);
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!log.contains("Consumer SDP Answer remote setup done") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(log.contains("Consumer SDP Answer remote setup done"));
    alice->client.setConsumerAnswer("not an answer");
    const auto failed = std::chrono::steady_clock::now() + kWait;
    while (!log.contains("On consumer SDP Answer parse:") && std::chrono::steady_clock::now() < failed)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(log.contains("On consumer SDP Answer parse:"));
}

// A whole call through the server: login, start, incoming call, two signaling sessions, accept,
// relayed transport data both ways, hang-up; then reconnection, withheld answers, pings and
// malformed input.
#include "server_fixture.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace rudiv::callsserver::test {
namespace {

namespace json = boost::json;

constexpr const char* kConversationId = "6f9619ff-8b86-4d01-b42d-00cf4fc964ff";

std::string targetOf(const boost::urls::url_view& url) { return std::string(url.encoded_target()); }

std::string command(std::string_view name, std::int64_t sequence, json::object body = {})
{
    json::object message{{"command", name}, {"sequence", sequence}};
    for (auto& member : body)
        message.emplace(member.key(), std::move(member.value()));
    return json::serialize(message);
}

std::int64_t stampOf(const json::object& message) { return message.at("stamp").as_int64(); }

// Two users in one conversation, both on signaling.
struct CallSetUp {
    Login caller;
    Login callee;
    boost::urls::url callerUrl;
    boost::urls::url calleeUrl;
    std::unique_ptr<SignalingClient> callerLink;
    std::unique_ptr<SignalingClient> calleeLink;
    json::object callerConnection;
    json::object calleeConnection;
};

class SignalingFlow : public CallsServerTest {
protected:
    // What the calls clients do: the caller connects to the endpoint of its start answer as it is,
    // the callee adds its session to the endpoint of the conversation parameters. Both add their
    // own peer id and capability mask.
    CallSetUp setUpCall()
    {
        CallSetUp call;
        call.caller = login("token-1001");
        call.callee = login("token-2002");
        const json::object started = restAs(call.caller, "/api/voviv/startConversation",
                                            {{"conversationId", kConversationId},
                                             {"isVideo", "true"},
                                             {"externalIds", "2002"},
                                             {"protocolVersion", "6"},
                                             {"createJoinLink", "false"},
                                             {"onlyAdminCanShareMovie", "false"}})
                                         .object();
        call.callerUrl = boost::urls::url(started.at("endpoint").as_string());
        call.callerUrl.params().set("peerId", "11");
        call.callerUrl.params().set("capabilities", "1F");

        const json::object params =
            restAs(call.callee, "/api/voviv/getConversationParams", {{"conversationId", kConversationId}}).object();
        call.calleeUrl = boost::urls::url(params.at("endpoint").as_string());
        call.calleeUrl.params().set("conversationId", kConversationId);
        call.calleeUrl.params().set("entityType", "USER");
        call.calleeUrl.params().set("tgt", "accept");
        call.calleeUrl.params().set("token", std::string(params.at("token").as_string()));
        call.calleeUrl.params().set("userId", std::to_string(call.callee.uid));
        call.calleeUrl.params().set("peerId", "22");
        call.calleeUrl.params().set("capabilities", "1D");

        call.callerLink = connect(targetOf(call.callerUrl));
        call.callerConnection = call.callerLink->nextNamed("notification", "connection").value_or(json::object{});
        call.calleeLink = connect(targetOf(call.calleeUrl));
        call.calleeConnection = call.calleeLink->nextNamed("notification", "connection").value_or(json::object{});
        return call;
    }

    void accept(CallSetUp& call)
    {
        call.calleeLink->send(command("accept-call", 1, {{"mediaSettings", {{"isAudioEnabled", true}}}}));
        ASSERT_TRUE(call.callerLink->nextNamed("notification", "accepted-call"));
    }
};

const json::object* participantWithId(const json::object& connection, std::int64_t uid)
{
    for (const json::value& party : connection.at("conversation").at("participants").as_array()) {
        if (party.at("id").as_int64() == uid)
            return &party.as_object();
    }
    return nullptr;
}

TEST_F(SignalingFlow, CallIsSetUpRelayedAndHungUp)
{
    CallSetUp call = setUpCall();
    ASSERT_FALSE(call.callerConnection.empty());
    ASSERT_FALSE(call.calleeConnection.empty());

    // The greeting names the connection's peer and the whole conversation.
    EXPECT_EQ(call.callerConnection.at("type"), "notification");
    EXPECT_EQ(call.callerConnection.at("peerId"), (json::object{{"id", 11}, {"type", "WEB_SOCKET"}}));
    EXPECT_EQ(call.calleeConnection.at("peerId").at("id"), 22);
    EXPECT_EQ(call.callerConnection.at("isConcurrent"), false);
    const json::value& conversation = call.callerConnection.at("conversation");
    EXPECT_EQ(conversation.at("id"), kConversationId);
    EXPECT_EQ(conversation.at("state"), "STARTED");
    EXPECT_EQ(conversation.at("topology"), "DIRECT");
    EXPECT_TRUE(conversation.at("participantsLimit").is_int64());
    const json::object* callerParty = participantWithId(call.callerConnection, call.caller.uid);
    const json::object* calleeParty = participantWithId(call.callerConnection, call.callee.uid);
    ASSERT_TRUE(callerParty && calleeParty);
    EXPECT_EQ(callerParty->at("state"), "ACCEPTED");
    EXPECT_EQ(callerParty->at("roles"), json::array{"CREATOR"});
    EXPECT_EQ(callerParty->at("idType"), "USER");
    EXPECT_EQ(callerParty->at("externalId"), (json::object{{"id", "1001"}, {"type", "RURUD"}}));
    EXPECT_TRUE(callerParty->at("mediaSettings").is_object());
    EXPECT_EQ(calleeParty->at("state"), "CALLED");

    call.calleeLink->send(command("accept-call", 1, {{"mediaSettings", {{"isAudioEnabled", true}, {"isVideoEnabled", false}}}}));
    const auto acceptResponse = call.calleeLink->nextNamed("response", "accept-call");
    ASSERT_TRUE(acceptResponse);
    EXPECT_EQ(acceptResponse->at("type"), "response");
    EXPECT_EQ(acceptResponse->at("sequence"), 1);
    const auto accepted = call.callerLink->nextNamed("notification", "accepted-call");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->at("participantId"), call.callee.uid);
    EXPECT_EQ(accepted->at("participantType"), "USER");
    EXPECT_EQ(accepted->at("peerId"), (json::object{{"id", 22}, {"type", "WEB_SOCKET"}}));
    EXPECT_EQ(accepted->at("mediaSettings"), (json::object{{"isAudioEnabled", true}, {"isVideoEnabled", false}}));
    EXPECT_EQ(accepted->at("capabilities"), "1D");
    EXPECT_TRUE(control("GET", "/incoming").object().at("calls").as_array().empty());

    const json::object offer{{"sdp", {{"sdp", "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n"}, {"type", "offer"}}}};
    call.callerLink->send(
        command("transmit-data", 2, {{"participantId", call.callee.uid}, {"participantType", "USER"}, {"data", offer}}));
    const auto transmitResponse = call.callerLink->nextNamed("response", "transmit-data");
    ASSERT_TRUE(transmitResponse);
    EXPECT_EQ(transmitResponse->at("sequence"), 2);
    const auto offerRelayed = call.calleeLink->nextNamed("notification", "transmitted-data");
    ASSERT_TRUE(offerRelayed);
    EXPECT_EQ(offerRelayed->at("participantId"), call.caller.uid);
    EXPECT_EQ(offerRelayed->at("participantType"), "USER");
    EXPECT_EQ(offerRelayed->at("peerId"), (json::object{{"id", 11}, {"type", "WEB_SOCKET"}}));
    EXPECT_EQ(offerRelayed->at("data"), offer);

    const json::object candidate{
        {"candidate", {{"candidate", "candidate:1 1 udp 1 127.0.0.1 5000 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}};
    call.calleeLink->send(
        command("transmit-data", 2, {{"participantId", call.caller.uid}, {"participantType", "USER"}, {"data", candidate}}));
    const auto candidateRelayed = call.callerLink->nextNamed("notification", "transmitted-data");
    ASSERT_TRUE(candidateRelayed);
    EXPECT_EQ(candidateRelayed->at("participantId"), call.callee.uid);
    EXPECT_EQ(candidateRelayed->at("data"), candidate);

    call.callerLink->send(command("hangup", 3, {{"reason", "HUNGUP"}}));
    const auto hangupResponse = call.callerLink->nextNamed("response", "hangup");
    ASSERT_TRUE(hangupResponse);
    EXPECT_EQ(hangupResponse->at("sequence"), 3);
    const auto hungup = call.calleeLink->nextNamed("notification", "hungup");
    ASSERT_TRUE(hungup);
    EXPECT_EQ(hungup->at("participantId"), call.caller.uid);
    EXPECT_EQ(hungup->at("reason"), "HUNGUP");
    const auto closed = call.calleeLink->nextNamed("notification", "closed-conversation");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->at("reason"), "HUNGUP");

    // Stamps rise from one message to the next.
    std::int64_t previous = 0;
    for (const std::string& text : call.calleeLink->received()) {
        if (text == "ping")
            continue;
        const std::int64_t stamp = stampOf(json::parse(text).as_object());
        EXPECT_GT(stamp, previous);
        previous = stamp;
    }

    // The journal has the commands and what was relayed, in order.
    std::vector<std::string> relayed;
    for (const json::value& entry : journal("relay"))
        relayed.emplace_back(entry.at("notification").as_string());
    EXPECT_EQ(relayed, (std::vector<std::string>{"accepted-call", "transmitted-data", "transmitted-data", "hungup"}));
    std::vector<std::string> commands;
    for (const json::value& entry : journal("command"))
        commands.emplace_back(entry.at("command").as_string());
    EXPECT_EQ(commands, (std::vector<std::string>{"accept-call", "transmit-data", "transmit-data", "hangup"}));
}

TEST_F(SignalingFlow, ReconnectionGetsConnectionAgainWithWhatWasMissed)
{
    CallSetUp call = setUpCall();
    accept(call);
    const std::int64_t lastSeen = stampOf(call.calleeConnection);

    const json::object dropped =
        control("POST", "/faults", R"({"kind":"drop-websocket","uid":)" + std::to_string(call.callee.uid) + "}").object();
    EXPECT_EQ(dropped.at("dropped"), 1);
    ASSERT_TRUE(call.calleeLink->waitClosed());

    // Sent while the callee is away: kept for it.
    const json::object offer{{"sdp", {{"sdp", "v=0\r\n"}, {"type", "offer"}}}};
    call.callerLink->send(
        command("transmit-data", 2, {{"participantId", call.callee.uid}, {"participantType", "USER"}, {"data", offer}}));
    ASSERT_TRUE(call.callerLink->nextNamed("response", "transmit-data"));

    call.calleeUrl.params().set("tgt", "retry");
    call.calleeUrl.params().set("recoverTs", std::to_string(lastSeen));
    call.calleeLink = connect(targetOf(call.calleeUrl));
    const auto again = call.calleeLink->nextNamed("notification", "connection");
    ASSERT_TRUE(again);
    EXPECT_GT(stampOf(*again), lastSeen);
    EXPECT_EQ(participantWithId(*again, call.callee.uid)->at("state"), "ACCEPTED");
    // The peer that accepted stays the one on record.
    EXPECT_EQ(participantWithId(*again, call.callee.uid)->at("peerId").at("id"), 22);
    ASSERT_TRUE(again->contains("recoverMessages"));
    const json::array& recovered = again->at("recoverMessages").as_array();
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].at("notification"), "transmitted-data");
    EXPECT_EQ(recovered[0].at("data"), offer);

    // Later traffic flows on the new connection.
    call.callerLink->send(
        command("transmit-data", 3, {{"participantId", call.callee.uid}, {"participantType", "USER"}, {"data", offer}}));
    EXPECT_TRUE(call.calleeLink->nextNamed("notification", "transmitted-data"));
}

TEST_F(SignalingFlow, WithheldAnswerStillTakesEffect)
{
    CallSetUp call = setUpCall();
    control("POST", "/faults", R"({"kind":"withhold-answer","command":"accept-call","count":1})");

    call.calleeLink->send(command("accept-call", 1, {{"mediaSettings", json::object{}}}));
    EXPECT_TRUE(call.callerLink->nextNamed("notification", "accepted-call"));
    call.calleeLink->send(command("hold", 2, {{"hold", true}}));
    const auto holdResponse = call.calleeLink->nextNamed("response", "hold");
    ASSERT_TRUE(holdResponse);
    EXPECT_EQ(holdResponse->at("sequence"), 2);
    // Answers come in order on one connection, so the withheld one would have come before.
    EXPECT_FALSE(call.calleeLink->next([](const json::object& m) { return m.contains("sequence") && m.at("sequence") == 1; },
                                       std::chrono::milliseconds(0)));
    EXPECT_EQ(journal("withheld").size(), 1u);
}

TEST_F(SignalingFlow, HoldIsRelayedAndKeptInTheParticipantRecord)
{
    CallSetUp call = setUpCall();
    accept(call);
    call.calleeLink->send(command("hold", 2, {{"hold", true}}));
    ASSERT_TRUE(call.calleeLink->nextNamed("response", "hold"));
    const auto held = call.callerLink->nextNamed("notification", "hold");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->at("participantId"), json::value("u" + std::to_string(call.callee.uid)));
    EXPECT_EQ(held->at("hold"), true);

    call.callerUrl.params().set("tgt", "retry");
    call.callerLink = connect(targetOf(call.callerUrl));
    const auto again = call.callerLink->nextNamed("notification", "connection");
    ASSERT_TRUE(again);
    EXPECT_EQ(participantWithId(*again, call.callee.uid)->at("onHold"), true);
    EXPECT_FALSE(participantWithId(*again, call.caller.uid)->contains("onHold"));
}

TEST_F(SignalingFlow, ServerPingsAndTakesPongs)
{
    CallSetUp call = setUpCall();
    ASSERT_TRUE(call.callerLink->waitForPings(3));
    call.callerLink->send(command("hold", 1, {{"hold", false}}));
    ASSERT_TRUE(call.callerLink->nextNamed("response", "hold"));
    // The pongs are no commands: nothing answered them with an error.
    EXPECT_FALSE(call.callerLink->nextNamed("type", "error", std::chrono::milliseconds(0)));
}

struct BadCommand {
    const char* name;
    std::string text;
    const char* error;
    std::optional<std::int64_t> sequence;
};

void PrintTo(const BadCommand& bad, std::ostream* out) { *out << bad.name; }

class SignalingBadCommands : public SignalingFlow, public ::testing::WithParamInterface<BadCommand> {};

TEST_P(SignalingBadCommands, AreAnsweredWithAnErrorAndTheConnectionStays)
{
    CallSetUp call = setUpCall();
    call.callerLink->send(GetParam().text);
    const auto error = call.callerLink->nextNamed("type", "error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->at("error"), GetParam().error);
    EXPECT_TRUE(error->at("stamp").is_int64());
    if (GetParam().sequence)
        EXPECT_EQ(error->at("sequence"), *GetParam().sequence);
    else
        EXPECT_FALSE(error->contains("sequence"));

    call.callerLink->send(command("hold", 9, {{"hold", true}}));
    EXPECT_TRUE(call.callerLink->nextNamed("response", "hold"));
}

INSTANTIATE_TEST_SUITE_P(
    Input, SignalingBadCommands,
    ::testing::Values(
        BadCommand{"NotJson", "{\"command\":", "invalid-request", std::nullopt},
        BadCommand{"NotAnObject", "[1,2,3]", "invalid-request", std::nullopt},
        BadCommand{"NoSequence", R"({"command":"hold"})", "invalid-request", std::nullopt},
        BadCommand{"SequenceAsText", R"({"command":"hold","sequence":"4"})", "invalid-request", std::nullopt},
        BadCommand{"TransmitWithoutData",
                   R"({"command":"transmit-data","sequence":4,"participantId":1,"participantType":"USER"})", "invalid-request",
                   4},
        BadCommand{"TransmitToNobody",
                   R"({"command":"transmit-data","sequence":5,"participantId":424242,"participantType":"USER","data":{}})",
                   "participant-not-found", 5},
        BadCommand{"HoldWithoutFlag", R"({"command":"hold","sequence":7})", "invalid-request", 7},
        BadCommand{"AcceptWithoutMediaSettings", R"({"command":"accept-call","sequence":6})", "invalid-request", 6},
        BadCommand{"NestedTooDeep", std::string(100, '[') + std::string(100, ']'), "invalid-request", std::nullopt}));

TEST_F(SignalingFlow, UnknownCommandsGetTheGenericResponse)
{
    CallSetUp call = setUpCall();
    call.callerLink->send(command("frobnicate", 7));
    const auto response = call.callerLink->nextNamed("response", "frobnicate");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->at("sequence"), 7);
}

struct Refusal {
    const char* name;
    const char* parameter;
    const char* value;
    const char* error;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class SignalingRefusals : public SignalingFlow, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SignalingRefusals, AnswerWithAnErrorAndClose)
{
    CallSetUp call = setUpCall();
    boost::urls::url url = call.calleeUrl;
    url.params().set(GetParam().parameter, GetParam().value);
    const auto refused = connect(targetOf(url));
    const auto error = refused->nextNamed("type", "error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->at("error"), GetParam().error);
    EXPECT_TRUE(refused->waitClosed());
    // The refusal touched nobody else.
    call.calleeLink->send(command("hold", 1, {{"hold", true}}));
    EXPECT_TRUE(call.calleeLink->nextNamed("response", "hold"));
}

INSTANTIATE_TEST_SUITE_P(Connect, SignalingRefusals,
                         ::testing::Values(Refusal{"WrongToken", "token", "0123", "invalid-token"},
                                           Refusal{"UnknownConversation", "conversationId", "nope", "conversation-not-found"},
                                           Refusal{"NotAParticipant", "userId", "77", "participant-not-found"},
                                           Refusal{"UserIdNotANumber", "userId", "x1", "invalid-request"}));

TEST_F(SignalingFlow, ConnectingToAnEndedConversationIsRefused)
{
    CallSetUp call = setUpCall();
    call.callerLink->send(command("hangup", 1, {{"reason", "CANCELED"}}));
    ASSERT_TRUE(call.calleeLink->nextNamed("notification", "closed-conversation"));
    call.calleeLink.reset();

    const auto late = connect(targetOf(call.calleeUrl));
    const auto error = late->nextNamed("type", "error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->at("error"), "conversation-ended");
    EXPECT_EQ(error->at("reason"), "CANCELED");
}

TEST_F(SignalingFlow, OversizedMessageClosesOnlyThatConnection)
{
    CallSetUp call = setUpCall();
    call.callerLink->send(std::string(m_options.limits.messageLimit + 1, 'x'));
    EXPECT_TRUE(call.callerLink->waitClosed());

    call.calleeLink->send(command("hold", 1, {{"hold", true}}));
    EXPECT_TRUE(call.calleeLink->nextNamed("response", "hold"));
    EXPECT_EQ(restAs(call.caller, "/api/system/getInfo", {}).status, 200);
}

TEST_F(CallsServerTest, SilentConnectionsAreClosedAfterTheHandshakeLimit)
{
    // Nothing sent: neither TLS nor HTTP starts, and the server hangs up by itself.
    EXPECT_EQ(rawExchange(m_ports.signaling, {}), "");
    EXPECT_EQ(rawExchange(m_ports.rest, {}), "");
    // Plain HTTP on a TLS port is no TLS handshake either.
    EXPECT_NO_THROW(rawExchange(m_ports.rest, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(control("GET", "/journal").status, 200);
}

} // namespace
} // namespace rudiv::callsserver::test

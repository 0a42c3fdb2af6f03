#include "core/signaling/message_io.h"

#include "samples.h"

#include <gtest/gtest.h>

#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/stream.hpp>

#include <functional>
#include <typeindex>

using namespace calls::signaling;

namespace {

template <class T>
std::shared_ptr<const T> read(const std::string& text)
{
    auto message = readMessage(text);
    auto typed = std::dynamic_pointer_cast<const T>(std::shared_ptr<const Message>(message));
    EXPECT_TRUE(typed) << text;
    return typed;
}

// The text of the failure that createMessage() raises for `text`, or "no failure".
std::string failureOf(const std::string& text)
{
    std::string rewritten;
    boost::iostreams::stream<boost::iostreams::array_source> stream(text.data(), text.size());
    calls::meta::detail::InputArchiveHolder holder(stream);
    try {
        createMessage(holder.archive());
    } catch (const calls::StructCerealizationError& error) {
        return std::string("StructCerealizationError: ") + error.what();
    } catch (const cereal::Exception& error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

TEST(SignalingRegistry, HoldsEveryKindOnceBySort)
{
    const auto& registry = deserializerRegistry();
    EXPECT_EQ(registry.size(Message::Type::NOTIFICATION), 47u);
    EXPECT_EQ(registry.size(Message::Type::RESPONSE), 52u);
    EXPECT_EQ(registry.size(Message::Type::ERROR), 15u);
    EXPECT_EQ(registry.size(Message::Type::UNKNOWN), 0u);
    EXPECT_EQ(registry.find(Message::Type::NOTIFICATION, "participant-joined").name(), "'participant-joined' notification");
    EXPECT_EQ(registry.find(Message::Type::NOTIFICATION, "no-such-kind").name(), "generic notification");
    EXPECT_EQ(registry.find(Message::Type::RESPONSE, "hold").name(), "'hold' response");
    EXPECT_EQ(registry.find(Message::Type::ERROR, "gen.obsoleteClient").name(), "'gen.obsoleteClient' error");
    EXPECT_EQ(registry.find(Message::Type::ERROR, "obsolete-client").name(), "generic error");
}

TEST(SignalingRegistry, FirstRegistrationOfANameWins)
{
    struct Named : MessageDeserializerInterface {
        explicit Named(std::string title)
            : m_title(std::move(title))
        {
        }
        const std::string& name() const override { return m_title; }
        std::shared_ptr<Message> create(cereal::JSONInputArchive&) const override { return nullptr; }
        std::string m_title;
    };
    MessageDeserializerRegistry registry;
    registry.add(Message::Type::NOTIFICATION, "hold", std::make_unique<Named>("first"));
    registry.add(Message::Type::NOTIFICATION, "hold", std::make_unique<Named>("second"));
    EXPECT_EQ(registry.size(Message::Type::NOTIFICATION), 1u);
    EXPECT_EQ(registry.find(Message::Type::NOTIFICATION, "hold").name(), "first");
}

TEST(SignalingTypes, MessageTypeTextsAreExact)
{
    EXPECT_EQ(toMessageType("notification"), Message::Type::NOTIFICATION);
    EXPECT_EQ(toMessageType("response"), Message::Type::RESPONSE);
    EXPECT_EQ(toMessageType("error"), Message::Type::ERROR);
    for (const char* text : {"Notification", "notification ", "command", ""}) {
        EXPECT_EQ(toMessageType(text), Message::Type::UNKNOWN) << text;
    }
}

TEST(SignalingEnums, TextsBothWays)
{
    EXPECT_EQ(enumFromText<HangupReason>("CANCELED"), HangupReason::CANCELED);
    EXPECT_EQ(static_cast<int>(enumFromText<HangupReason>("OBSOLETE_CLIENT")), 16);
    EXPECT_EQ(enumFromText<HangupReason>("hungup"), HangupReason::UNKNOWN);
    EXPECT_EQ(enumFromText<HangupReason>("UNKNOWN"), HangupReason::UNKNOWN);
    EXPECT_EQ(enumFromText<HangupReason>(""), HangupReason::UNKNOWN);
    EXPECT_EQ(static_cast<int>(enumFromText<MuteArgument>("MUTE")), 2);
    EXPECT_EQ(static_cast<int>(enumFromText<MuteState>("MUTE")), 1);
    EXPECT_EQ(enumFromText<PeerId::Type>("REMOTE"), PeerId::Type::REMOTE);
    EXPECT_EQ(enumFromText<ExternalType>("SHOWCASE"), ExternalType::SHOWCASE);
    EXPECT_EQ(enumToText(static_cast<HangupReason>(17)), "UNKNOWN");
    EXPECT_EQ(enumToText(HangupReason::UNKNOWN), "UNKNOWN");
    EXPECT_EQ(enumToText(Participant::Role::ADMIN), "ADMIN");
    EXPECT_EQ(enumToText(static_cast<IdType>(3)), "UNKNOWN");
    EXPECT_EQ(toHangupReason("BUSY"), HangupReason::BUSY);
}

// Every sample that reads becomes its kind; every invalid one is dropped.
TEST(SignalingSamples, EachReadsAsItsKindOrIsDropped)
{
    const std::map<std::string, std::function<bool(const Message*)>> kinds{
        {"notification.connection.json", [](const Message* m) { return dynamic_cast<const Connection*>(m); }},
        {"notification.registered-peer.json", [](const Message* m) { return dynamic_cast<const RegisteredPeer*>(m); }},
        {"notification.accepted-call.json", [](const Message* m) { return dynamic_cast<const AcceptedCall*>(m); }},
        {"notification.hungup.json", [](const Message* m) { return dynamic_cast<const Hungup*>(m); }},
        {"notification.hungup.unknown-reason.json", [](const Message* m) { return dynamic_cast<const Hungup*>(m); }},
        {"notification.transmitted-data.json", [](const Message* m) { return dynamic_cast<const TransmittedData*>(m); }},
        {"notification.transmitted-data.null-peer.json",
         [](const Message* m) { return dynamic_cast<const TransmittedData*>(m); }},
        {"notification.session-state.json", [](const Message* m) { return dynamic_cast<const SessionStateChanged*>(m); }},
        {"notification.participant-joined.json", [](const Message* m) { return dynamic_cast<const ParticipantJoined*>(m); }},
        {"notification.chat-message.json", [](const Message* m) { return dynamic_cast<const ChatMessage*>(m); }},
        {"notification.rooms-updated.json", [](const Message* m) { return dynamic_cast<const RoomsUpdated*>(m); }},
        {"notification.topology-changed.json", [](const Message* m) { return dynamic_cast<const TopologyChanged*>(m); }},
        {"notification.hold.json", [](const Message* m) { return dynamic_cast<const HoldNotification*>(m); }},
        {"notification.unknown-kind.json",
         [](const Message* m) {
             return typeid(*m) == typeid(Notification) && static_cast<const Notification*>(m)->notification == "brand-new-thing";
         }},
        {"response.accept-call.json", [](const Message* m) { return dynamic_cast<const AcceptCallResponse*>(m); }},
        {"response.hangup.json", [](const Message* m) { return dynamic_cast<const HangupResponse*>(m); }},
        {"response.transmit-data.json", [](const Message* m) { return dynamic_cast<const TransmitDataResponse*>(m); }},
        {"response.hold.json", [](const Message* m) { return dynamic_cast<const HoldCommandResponse*>(m); }},
        {"response.put-hands-down.json", [](const Message* m) { return dynamic_cast<const PutHandsDownResponse*>(m); }},
        {"response.get-participants.json", [](const Message* m) { return dynamic_cast<const GetParticipantsResponse*>(m); }},
        {"response.recover.json", [](const Message* m) { return dynamic_cast<const RecoverResponse*>(m); }},
        {"response.get-waiting-hall.json", [](const Message* m) { return dynamic_cast<const GetWaitingHallResponse*>(m); }},
        {"response.update-display-layout.json",
         [](const Message* m) { return dynamic_cast<const UpdateDisplayLayoutResponse*>(m); }},
        {"error.invalid-token.json", [](const Message* m) { return dynamic_cast<const InvalidToken*>(m); }},
        {"error.conversation-ended.json", [](const Message* m) { return dynamic_cast<const ConversationEnded*>(m); }},
        {"error.gen.obsoleteClient.json", [](const Message* m) { return dynamic_cast<const ObsoleteClient*>(m); }},
        {"error.participants-limit-reached.json",
         [](const Message* m) { return dynamic_cast<const ParticipantsLimitReached*>(m); }},
    };
    std::size_t readable = 0;
    std::size_t invalid = 0;
    for (const auto& entry : std::filesystem::directory_iterator(samplesFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("invalid.")) {
            EXPECT_EQ(readMessage(sample(name)), nullptr) << name;
            ++invalid;
        } else if (!name.starts_with("command.") && name.ends_with(".json")) {
            const auto found = kinds.find(name);
            ASSERT_NE(found, kinds.end()) << "no expectation for " << name;
            const auto message = readMessage(sample(name));
            ASSERT_NE(message, nullptr) << name;
            EXPECT_TRUE(found->second(message.get())) << name;
            ++readable;
        }
    }
    EXPECT_EQ(readable, kinds.size());
    EXPECT_GT(invalid, 0u);
}

TEST(SignalingSamples, FailuresNameTheirCause)
{
    EXPECT_EQ(failureOf(sample("invalid.command-type.json")), "'command' message type is not supported");
    EXPECT_EQ(failureOf(sample("invalid.error.missing-error.json")),
              "StructCerealizationError: JSON Parsing failed - provided NVP (error) not found");
    EXPECT_EQ(failureOf(sample("invalid.participant-joined.missing-participant.json")),
              "StructCerealizationError: JSON Parsing failed - provided NVP (participant) not found");
    EXPECT_EQ(failureOf(sample("invalid.connection.missing-conversation-id.json")),
              "StructCerealizationError: JSON Parsing failed - provided NVP (id) not found");
    EXPECT_EQ(failureOf(sample("invalid.transmitted-data.missing-peer.json")),
              "StructCerealizationError: JSON Parsing failed - no valid variant");
    EXPECT_EQ(failureOf(sample("invalid.session-state.missing-stamp.json")),
              "StructCerealizationError: JSON Parsing failed - provided NVP (stamp) not found");
    EXPECT_NE(failureOf(sample("invalid.accepted-call.participant-id-text.json")).find("StructCerealizationError"),
              std::string::npos);
    EXPECT_NE(failureOf(sample("invalid.accepted-call.media-settings-number.json")).find("StructCerealizationError"),
              std::string::npos);
}

TEST(SignalingNotifications, ConnectionCarriesTheWholeConversation)
{
    const auto connection = read<Connection>(sample("notification.connection.json"));
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->type, "notification");
    EXPECT_EQ(connection->stamp, 1700000000000000000);
    EXPECT_EQ(connection->peerId.id, 501);
    EXPECT_EQ(connection->peerId.type, PeerId::Type::WEB_SOCKET);
    const Conversation& conversation = connection->conversation;
    EXPECT_EQ(conversation.id, "conv-7f3a");
    EXPECT_EQ(conversation.state, Conversation::State::ACTIVE);
    EXPECT_EQ(conversation.topology, Topology::DIRECT);
    ASSERT_TRUE(conversation.participants);
    ASSERT_EQ(conversation.participants->size(), 2u);
    const Participant& self = conversation.participants->at(0);
    EXPECT_EQ(self.deviceIdx, 0);
    EXPECT_EQ(self.roles, (std::vector{Participant::Role::CREATOR, Participant::Role::ADMIN}));
    EXPECT_EQ(self.participantState->state.at("hand"), "up");
    EXPECT_TRUE(self.sessionState->connected);
    const Participant& peer = conversation.participants->at(1);
    EXPECT_FALSE(peer.deviceIdx);
    EXPECT_FALSE(peer.sessionState);
    EXPECT_EQ(peer.onHold, false);
    EXPECT_EQ(peer.muteStates->AUDIO, MuteState::MUTE);
    EXPECT_FALSE(peer.muteStates->VIDEO);
    EXPECT_EQ(conversation.featuresPerRole->at(Participant::Role::ADMIN), std::vector{Feature::RECORD});
    EXPECT_EQ(connection->chatRoom->firstParticipants->at(0).id.id, "u1001");
    EXPECT_EQ(connection->rooms->roomId, 3);
    // The second re-delivered message lacks a required key: it alone is dropped.
    ASSERT_TRUE(connection->recoverMessages);
    ASSERT_EQ(connection->recoverMessages->size(), 2u);
    const auto hold = std::dynamic_pointer_cast<HoldNotification>(connection->recoverMessages->at(0));
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->participantId, "u2002");
    EXPECT_EQ(connection->recoverMessages->at(1), nullptr);
}

TEST(SignalingNotifications, ParticipantKeysPeersAndPayloads)
{
    const auto accepted = read<AcceptedCall>(sample("notification.accepted-call.json"));
    EXPECT_EQ(accepted->participantId, 2002);
    EXPECT_EQ(accepted->participantType, IdType::USER);
    EXPECT_EQ(accepted->deviceIdx, 1);
    EXPECT_EQ(accepted->mediaSettings.audioBitrateBps, 32000);
    EXPECT_EQ(accepted->capabilities, "1f");

    const auto data = read<TransmittedData>(sample("notification.transmitted-data.json"));
    EXPECT_EQ(data->deviceIdx, 44); // the low 8 bits of 300
    ASSERT_TRUE(data->peerId);
    EXPECT_EQ(data->peerId->id, 777);
    ASSERT_TRUE(data->data.sdp);
    EXPECT_EQ(data->data.sdp->type, "offer");
    EXPECT_EQ(data->data.sdp->sdp, "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n");
    EXPECT_FALSE(data->data.candidate);
    ASSERT_TRUE(data->data.candidatesRemoved);
    EXPECT_TRUE(data->data.candidatesRemoved->empty());

    const auto nullPeer = read<TransmittedData>(sample("notification.transmitted-data.null-peer.json"));
    EXPECT_FALSE(nullPeer->peerId);
    EXPECT_EQ(nullPeer->data.candidate->sdpMLineIndex, 0);

    const auto unknown = read<Hungup>(sample("notification.hungup.unknown-reason.json"));
    EXPECT_EQ(unknown->reason, HangupReason::UNKNOWN);
    EXPECT_EQ(unknown->participantType, IdType::UNKNOWN);

    const auto session = read<SessionStateChanged>(sample("notification.session-state.json"));
    EXPECT_EQ(session->stamp, 5);
    EXPECT_EQ(session->Message::stamp, 5);
    EXPECT_EQ(session->markers->at(ParticipantListType::GRID).rank, 4);
    EXPECT_EQ(session->markers->at(ParticipantListType::SIDE).ts, 9);

    const auto rooms = read<RoomsUpdated>(sample("notification.rooms-updated.json"));
    EXPECT_EQ(rooms->updates.size(), 3u);
    EXPECT_EQ(rooms->updates.at(RoomsEventType::REMOVE).roomIds, std::vector<std::int64_t>{2});
    EXPECT_TRUE(rooms->updates.contains(RoomsEventType::UNKNOWN));

    const auto topology = read<TopologyChanged>(sample("notification.topology-changed.json"));
    EXPECT_EQ(topology->topology, Topology::SERVER);
    EXPECT_FALSE(topology->offerTo);
}

TEST(SignalingNotifications, ChatMessageKeepsTheFreeFormValue)
{
    const auto chat = read<ChatMessage>(sample("notification.chat-message.json"));
    const auto& object = std::get<JsonObject>(chat->message);
    EXPECT_EQ(object.at("text"), JsonValue("hello"));
    const auto& list = std::get<JsonArray>(object.at("n"));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], JsonValue(std::int64_t{1}));
    EXPECT_EQ(list[1], JsonValue(2.5));
    EXPECT_EQ(list[2], JsonValue(nullptr));
    EXPECT_EQ(list[3], JsonValue(true));
}

TEST(SignalingResponses, TypedAnswersAndErrors)
{
    const auto recover = read<RecoverResponse>(sample("response.recover.json"));
    ASSERT_EQ(recover->messages->size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<Hungup>(recover->messages->at(0))->reason, HangupReason::BUSY);

    const auto hall = read<GetWaitingHallResponse>(sample("response.get-waiting-hall.json"));
    EXPECT_EQ(hall->sequence, 10);
    EXPECT_TRUE(hall->hasMore);
    EXPECT_EQ(hall->participants->at(0).externalId->type, ExternalType::KESSA);

    const auto layout = read<UpdateDisplayLayoutResponse>(sample("response.update-display-layout.json"));
    EXPECT_EQ(layout->errorCodeByParticipantId->at("u2"), 404);

    const auto token = read<InvalidToken>(sample("error.invalid-token.json"));
    EXPECT_EQ(token->sequence, 12);
    EXPECT_FALSE(token->stamp);
    EXPECT_FALSE(token->message);

    EXPECT_EQ(read<ConversationEnded>(sample("error.conversation-ended.json"))->reason, HangupReason::HUNGUP);
    const auto obsolete = read<ObsoleteClient>(sample("error.gen.obsoleteClient.json"));
    EXPECT_EQ(obsolete->message, "update");
    EXPECT_EQ(obsolete->explanationHtml, "<a href=\"x\">update</a>");
    EXPECT_EQ(read<ParticipantsLimitReached>(sample("error.participants-limit-reached.json"))->limit, 100);

    const auto hold = readMessage(sample("response.hold.json"));
    EXPECT_TRUE(std::dynamic_pointer_cast<Response>(hold));
    EXPECT_FALSE(std::dynamic_pointer_cast<Notification>(hold));
    EXPECT_FALSE(std::dynamic_pointer_cast<Notification>(readMessage(sample("response.put-hands-down.json"))));
    EXPECT_TRUE(std::dynamic_pointer_cast<PutHandsDownResponse>(readMessage(sample("response.put-hands-down.json"))));
}

TEST(SignalingReading, EnvelopeAndMemberRules)
{
    struct Case {
        std::string text;
        bool reads;
    };
    const std::vector<Case> cases{
        // Optional members of another JSON kind are left empty, the rest is read.
        {R"({"type":"response","stamp":"x","sequence":1.5,"response":"hangup"})", true},
        {R"({"type":"response","stamp":null,"response":"hangup"})", true},
        {R"({"type":"notification","notification":"hungup","participantId":1,"participantType":"USER","reason":"BUSY","peerId":7})",
         true},
        {R"({"type":"notification","notification":"topology-changed","topology":"DIRECT","offerTo":"x","offerToTypes":[1]})",
         true},
        {R"({"type":"notification","notification":"session-state","stamp":1,"connected":true,"participantId":1,"participantType":"USER","markers":[]})",
         true},
        // Required members of another JSON kind, and present optional records missing a required member, fail.
        {R"({"type":"response","response":7})", false},
        {R"({"type":"notification","notification":"hold","participantId":"u","hold":1})", false},
        {R"({"type":"notification","notification":"topology-changed","topology":2})", false},
        {R"({"type":"notification","notification":"participants-state-changed","participants":{}})", false},
        {R"({"type":"notification","notification":"decorative-participant-id-changed","participantId":"a","decorativeParticipantId":"b","decorativeExternalParticipantId":{"type":"RURUD"}})",
         false},
        {R"({"type":"response","response":"get-rooms","rooms":{"roomId":5}})", false},
        {R"({"type":"response","response":"get-participants","participants":[{"state":"CALLED","mediaSettings":{}},3]})", false},
        {R"({"type":"notification","notification":"chat-message","participantId":1,"participantType":"USER","direct":true})",
         false},
        {R"({"type":"notification","notification":"rooms-updated","updates":[]})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readMessage(c.text) != nullptr, c.reads) << c.text;
    }
    const auto response = read<HangupResponse>(R"({"type":"response","stamp":"x","sequence":1.5,"response":"hangup"})");
    EXPECT_FALSE(response->stamp);
    EXPECT_FALSE(response->sequence);
    const auto hungup = read<Hungup>(cases[2].text);
    EXPECT_FALSE(hungup->peerId);
}

// With a key twice, the kind is the one its first "type" and wire name chose, whatever place the
// kind's reader takes them from, so the message is written back as the same kind.
TEST(SignalingReading, TheEnvelopeThatChoseTheKindIsKept)
{
    const auto message = readMessage(
        R"({"type":"notification","notification":"no-such-kind","stamp":42,"notification":"accepted-call","participantId":1})");
    ASSERT_TRUE(message);
    EXPECT_EQ(typeid(*message), typeid(Notification));
    EXPECT_EQ(std::dynamic_pointer_cast<Notification>(message)->notification, "no-such-kind");
    EXPECT_TRUE(sameMessage(message, readMessage(messageText(*message))));

    const auto hold = read<HoldNotification>(
        R"({"type":"notification","notification":"hold","type":"response","participantId":"u","hold":true})");
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->type, "notification");
}

TEST(SignalingReading, FreeFormValuesTakeTheFirstFittingAlternative)
{
    struct Case {
        std::string json;
        std::size_t alternative;
    };
    const std::vector<Case> cases{
        {"null", 0},  {"true", 1}, {"5", 2}, {"-9223372036854775808", 2}, {"9223372036854775808", 3}, {"5.0", 3}, {"1e3", 3},
        {"\"s\"", 4}, {"{}", 5},   {"[]", 6}};
    for (const auto& c : cases) {
        const auto chat = read<ChatMessage>(
            R"({"type":"notification","notification":"chat-message","participantId":1,"participantType":"USER","direct":true,"message":)" +
            c.json + "}");
        ASSERT_TRUE(chat) << c.json;
        EXPECT_EQ(chat->message.index(), c.alternative) << c.json;
    }
    const auto twice = read<ChatMessage>(
        R"({"type":"notification","notification":"chat-message","participantId":1,"participantType":"USER","direct":true,"message":{"k":1,"k":2}})");
    EXPECT_EQ(std::get<JsonObject>(twice->message).at("k"), JsonValue(1));
}

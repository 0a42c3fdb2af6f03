#include "core/signaling/message_io.h"

#include "samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace calls::signaling;

namespace {

template <class T>
std::string bodyOf(const T& record)
{
    // A record's members as the writers put them into the object that holds it.
    return calls::util::toJSON(record);
}

} // namespace

TEST(SignalingCommands, TextsMatchTheSamplesByteForByte)
{
    HangupCommand hangup;
    hangup.sequence = 12;
    hangup.reason = HangupReason::HUNGUP;
    EXPECT_EQ(serializeCommand(hangup), sample("command.hangup.json"));

    AcceptCallCommand accept;
    accept.sequence = 3;
    accept.mediaSettings.isAudioEnabled = true;
    accept.mediaSettings.isVideoEnabled = false;
    EXPECT_EQ(serializeCommand(accept), sample("command.accept-call.json"));

    TransmitDataCommand transmit;
    transmit.sequence = 5;
    transmit.participantId = 2002;
    transmit.participantType = IdType::USER;
    transmit.data = JsonObject{{"sdp", JsonObject{{"type", "answer"}, {"sdp", "v=0\r\n"}}}};
    EXPECT_EQ(serializeCommand(transmit), sample("command.transmit-data.json"));

    HoldCommand hold;
    hold.sequence = 6;
    EXPECT_EQ(serializeCommand(hold), sample("command.hold.json"));

    PutHandsDownCommand hands;
    hands.sequence = 7;
    EXPECT_EQ(serializeCommand(hands), sample("command.put-hands-down.json"));

    ChangeMediaSettingsCommand media;
    media.sequence = 8;
    EXPECT_EQ(serializeCommand(media), sample("command.change-media-settings.json"));

    AllocateConsumerCommand consumer;
    consumer.sequence = 9;
    consumer.description = "v=0";
    consumer.capabilities = Capabilities{};
    consumer.capabilities->simulcastNativeOrder = true;
    consumer.capabilities->maxH264Decoders = 2;
    EXPECT_EQ(serializeCommand(consumer), sample("command.allocate-consumer.json"));

    SwitchTopologyCommand topology;
    topology.sequence = 10;
    topology.topology = Topology::SERVER;
    topology.force = true;
    EXPECT_EQ(serializeCommand(topology), sample("command.switch-topology.json"));

    UpdateMediaModifiersCommand modifiers;
    modifiers.sequence = 11;
    modifiers.mediaModifiers.denoiseAnn = false;
    EXPECT_EQ(serializeCommand(modifiers), sample("command.update-media-modifiers.json"));

    ChatMessageCommand chat;
    chat.sequence = 13;
    chat.message = JsonObject{{"b", 1}, {"a", JsonArray{true, nullptr, "x"}}};
    EXPECT_EQ(serializeCommand(chat), sample("command.chat-message.json"));

    UpdateDisplayLayoutCommand layout;
    layout.sequence = 14;
    layout.layouts = {{"b", "z"}, {"a", "y"}, {"B", "x"}};
    EXPECT_EQ(serializeCommand(layout), sample("command.update-display-layout.json"));

    ChangeParticipantStateCommand state;
    state.sequence = 15;
    EXPECT_EQ(serializeCommand(state), sample("command.change-participant-state.json"));

    EnableFeatureForRolesCommand feature;
    feature.sequence = 16;
    feature.feature = static_cast<Feature>(4);
    feature.roles = {Participant::Role::CREATOR, Participant::Role::ADMIN};
    EXPECT_EQ(serializeCommand(feature), sample("command.enable-feature-for-roles.json"));

    CustomDataCommand custom;
    custom.sequence = 17;
    EXPECT_EQ(serializeCommand(custom), sample("command.custom-data.json"));

    UpdateMovieCommand movie;
    movie.sequence = 18;
    movie.movieId = 5;
    movie.gain = 0.5;
    movie.pause = false;
    EXPECT_EQ(serializeCommand(movie), sample("command.update-movie.json"));
}

TEST(SignalingCommands, OptionalMembersAndUnknownValues)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    HangupCommand hangup;
    hangup.sequence = 1;
    RequestReallocCommand realloc;
    realloc.target = static_cast<ReallocTarget>(9);
    StartASRCommand asr;
    StartASRCommand asrInRoom;
    asrInRoom.roomId = 42;
    SwitchRoomCommand room;
    room.participantId = "u1";
    RemoveRoomsCommand remove;
    AcceptProducerCommand producer;
    producer.description = "d";
    ActivateRoomsCommand activate;
    GetRoomsCommand rooms;
    RequestASRCommand request;
    RequestASRCommand2 request2;
    TransmitDataCommand transmit;
    transmit.deviceIdx = -1;
    const std::vector<Case> cases{
        {serializeCommand(hangup), R"({"command":"hangup","sequence":1,"reason":"UNKNOWN"})"},
        {serializeCommand(realloc), R"({"command":"request-realloc","sequence":0,"target":"UNKNOWN"})"},
        {serializeCommand(asr), R"({"command":"asr-start","sequence":0})"},
        {serializeCommand(asrInRoom), R"({"command":"asr-start","sequence":0,"roomId":42})"},
        {serializeCommand(room), R"({"command":"switch-room","sequence":0,"participantId":"u1"})"},
        {serializeCommand(remove), R"({"command":"remove-rooms","sequence":0,"roomIds":[]})"},
        {serializeCommand(producer), R"({"command":"accept-producer","sequence":0,"description":"d","ssrcs":[]})"},
        {serializeCommand(activate), R"({"command":"activate-rooms","sequence":0,"roomIds":[]})"},
        {serializeCommand(rooms), R"({"command":"get-rooms","sequence":0})"},
        {serializeCommand(request), R"({"command":"request-asr","sequence":0})"},
        {serializeCommand(request2), R"({"command":"request-asr","sequence":0,"start":false})"},
        {serializeCommand(transmit),
         R"({"command":"transmit-data","sequence":0,"participantId":0,"participantType":"UNKNOWN","deviceIdx":-1,"data":null})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(SignalingWriting, NumbersTextsAndMaps)
{
    NetworkThreshold threshold;
    threshold.rtt = 0.1f;
    threshold.loss = 0;
    EXPECT_EQ(bodyOf(threshold), R"({"rtt":0.10000000149011612,"loss":0.0})");

    ChatMessageCommand chat;
    chat.message =
        JsonObject{{"big", std::int64_t{9007199254740993}}, {"e", 1e21}, {"small", 1e-7}, {"neg", -250.0}, {"zero", 0.0}};
    EXPECT_EQ(
        serializeCommand(chat),
        R"({"command":"chat-message","sequence":0,"message":{"big":9007199254740993,"e":1e21,"neg":-250.0,"small":1e-7,"zero":0.0}})");

    chat.message = std::string("q\"b\\t\t\x01/\xC3\xA9\x1B") + std::string(1, '\0');
    EXPECT_EQ(serializeCommand(chat),
              "{\"command\":\"chat-message\",\"sequence\":0,\"message\":\"q\\\"b\\\\t\\t\\u0001/\xC3\xA9\\u001B\\u0000\"}");

    chat.message = JsonArray{JsonArray{1, 2}, JsonObject{{"x", nullptr}}, JsonObject{}, JsonArray{}};
    EXPECT_EQ(serializeCommand(chat), R"({"command":"chat-message","sequence":0,"message":[[1,2],{"x":null},{},[]]})");

    ConversationRecordInfo record;
    record.roleMap =
        std::map<std::string, ConferenceRecordRole>{{"b", ConferenceRecordRole::PAWN}, {"a", ConferenceRecordRole::KING}};
    EXPECT_EQ(
        bodyOf(record),
        R"({"recordMovieId":0,"recordType":"UNKNOWN","initiator":"","roleMap":{"a":"KING","b":"PAWN"},"recordStartTime":0})");

    Conversation conversation;
    conversation.featuresPerRole = std::map<Participant::Role, std::vector<Feature>>{
        {static_cast<Participant::Role>(9), {}}, {Participant::Role::UNKNOWN, {Feature::ASR}}};
    EXPECT_NE(bodyOf(conversation).find(R"("featuresPerRole":{"UNKNOWN":["ASR"],"":[]})"), std::string::npos);

    TransmitDataPayload payload;
    payload.candidatesRemoved.emplace();
    EXPECT_EQ(bodyOf(payload), R"({"candidates-removed":[]})");
    EXPECT_EQ(bodyOf(PeerId{std::nullopt, static_cast<PeerId::Type>(3)}), R"({"type":"UNKNOWN"})");
}

TEST(SignalingWriting, NonFiniteNumbersFail)
{
    UpdateMovieCommand movie;
    movie.gain = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(serializeCommand(movie), calls::StructCerealizationError);
    ChatMessageCommand chat;
    chat.message = JsonArray{std::numeric_limits<double>::infinity()};
    EXPECT_THROW(serializeCommand(chat), cereal::Exception);

    // A float read from a number beyond its range is an infinity, and is written so that it reads
    // back as one.
    const auto custom = readMessage(
        R"({"type":"notification","notification":"custom-data","participantId":1,"participantType":"USER","data":{"sdk":{"rtt":1e39,"loss":-1e300}}})");
    ASSERT_TRUE(custom);
    const std::string written = messageText(*custom);
    EXPECT_NE(written.find(R"("sdk":{"rtt":1e39,"loss":-1e39})"), std::string::npos) << written;
    EXPECT_TRUE(sameMessage(custom, readMessage(written)));
}

// What is written reads back as the same message.
TEST(SignalingWriting, SamplesReadBackAfterWriting)
{
    for (const char* name :
         {"notification.connection.json", "notification.transmitted-data.null-peer.json", "notification.session-state.json",
          "notification.chat-message.json", "response.get-waiting-hall.json", "error.conversation-ended.json"}) {
        const auto first = readMessage(sample(name));
        ASSERT_TRUE(first) << name;
        std::string written;
        if (const auto connection = std::dynamic_pointer_cast<Connection>(first)) {
            written = toText(*connection);
            const auto again = std::dynamic_pointer_cast<Connection>(readMessage(written));
            ASSERT_TRUE(again) << written;
            EXPECT_TRUE(calls::meta::wireEqual(*connection, *again));
            EXPECT_EQ(again->recoverMessages->at(1), nullptr);
        } else if (const auto data = std::dynamic_pointer_cast<TransmittedData>(first)) {
            written = toText(*data);
            EXPECT_NE(written.find(R"("peerId":null)"), std::string::npos);
            EXPECT_TRUE(calls::meta::wireEqual(*data, *std::dynamic_pointer_cast<TransmittedData>(readMessage(written))));
        } else if (const auto session = std::dynamic_pointer_cast<SessionStateChanged>(first)) {
            written = toText(*session);
            EXPECT_TRUE(calls::meta::wireEqual(*session, *std::dynamic_pointer_cast<SessionStateChanged>(readMessage(written))));
        } else if (const auto chat = std::dynamic_pointer_cast<ChatMessage>(first)) {
            written = toText(*chat);
            EXPECT_TRUE(calls::meta::wireEqual(*chat, *std::dynamic_pointer_cast<ChatMessage>(readMessage(written))));
        } else if (const auto hall = std::dynamic_pointer_cast<GetWaitingHallResponse>(first)) {
            written = toText(*hall);
            EXPECT_EQ(written.rfind(R"({"type":"response","sequence":10,"response":"get-waiting-hall",)", 0), 0u) << written;
            EXPECT_TRUE(calls::meta::wireEqual(*hall, *std::dynamic_pointer_cast<GetWaitingHallResponse>(readMessage(written))));
        } else if (const auto ended = std::dynamic_pointer_cast<ConversationEnded>(first)) {
            written = toText(*ended);
            EXPECT_EQ(written, R"({"type":"error","error":"conversation-ended","message":"over","reason":"HUNGUP"})");
        }
    }
}

TEST(SignalingRecords, SessionRoomsForTheRoomCommands)
{
    const SessionRoom created = SessionRoom::forCreation(std::nullopt, 60, std::nullopt);
    EXPECT_FALSE(created.id);
    EXPECT_FALSE(created.name);
    EXPECT_EQ(created.active, false);
    EXPECT_EQ(bodyOf(created), R"({"countdownSec":60,"active":false})");
    EXPECT_EQ(bodyOf(SessionRoom::forRenaming(4, "B")), R"({"id":4,"name":"B","active":false})");
}

TEST(SignalingCommands, ParticipantOptionAndRoomCommands)
{
    MuteParticipantCommand mute;
    mute.sequence = 20;
    mute.participantId = "u5:d1";
    mute.muteStates = {{MediaOption::VIDEO, MuteArgument::UNMUTE}, {MediaOption::AUDIO, MuteArgument::MUTE}};
    mute.requestedMedia = std::vector<MediaOption>{};
    EXPECT_EQ(serializeCommand(mute),
              R"({"command":"mute-participant","sequence":20,"participantId":"u5:d1",)"
              R"("muteStates":{"AUDIO":"MUTE","VIDEO":"UNMUTE"},"requestedMedia":[]})");

    ChangeOptionsCommand options;
    options.sequence = 21;
    options.options = {{ConversationOption::FEEDBACK, false}, {ConversationOption::WAITING_HALL, true}};
    EXPECT_EQ(serializeCommand(options),
              R"({"command":"change-options","sequence":21,"options":{"WAITING_HALL":true,"FEEDBACK":false}})");

    UpdateRoomsCommand rooms;
    rooms.sequence = 22;
    EXPECT_EQ(serializeCommand(rooms), R"({"command":"update-rooms","sequence":22,"rooms":[]})");
    rooms.rooms.push_back(SessionRoom::forCreation("A", std::nullopt, 1000));
    rooms.assignRandomly = true;
    EXPECT_EQ(serializeCommand(rooms),
              R"({"command":"update-rooms","sequence":22,"rooms":[{"name":"A","participantCount":1000,)"
              R"("active":false}],"assignRandomly":true})");

    const auto pin =
        readCommand<PinParticipantCommand>(R"({"command":"pin-participant","sequence":3,"unpin":true,"participantId":"g1"})");
    EXPECT_EQ(pin.participantId, "g1");
    EXPECT_TRUE(pin.unpin);
    EXPECT_FALSE(pin.roomId);
    EXPECT_THROW(readCommand<PinParticipantCommand>(R"({"command":"pin-participant","sequence":3,"participantId":"g1"})"),
                 calls::StructCerealizationError);
    EXPECT_THROW(readCommand<RemoveParticipantCommand>(R"({"command":"remove-participant","sequence":3,"participantId":5})"),
                 calls::StructCerealizationError);

    const auto hall = readCommand<GetWaitingHallCommand>(
        R"({"command":"get-waiting-hall","sequence":4,"fromId":{"addedTs":9,"id":"u3"},"count":"x","backward":true})");
    ASSERT_TRUE(hall.fromId);
    EXPECT_EQ(hall.fromId->addedTs, 9);
    EXPECT_FALSE(hall.count);
    EXPECT_EQ(hall.backward, true);

    const std::string accept = R"({"command":"accept-promotion","sequence":1,"reject":true})";
    EXPECT_EQ(serializeCommand(readCommand<AcceptPromotionCommand>(accept)), accept);
    const std::string promote = R"({"command":"promote-participant","sequence":2,"participantId":"u1","demote":false})";
    EXPECT_EQ(serializeCommand(readCommand<PromoteParticipantCommand>(promote)), promote);
    const auto roles = readCommand<GrantRolesCommand>(
        R"({"command":"grant-roles","sequence":5,"participantId":"u2","roles":["ADMIN","creator"],"revoke":false})");
    EXPECT_EQ(roles.roles, (std::vector<Participant::Role>{Participant::Role::ADMIN, Participant::Role::UNKNOWN}));
    AddParticipantCommand add;
    add.sequence = 6;
    EXPECT_EQ(serializeCommand(add),
              R"({"command":"add-participant","sequence":6,"externalIds":[],"showChatHistory":false,"lirraChat":false})");
    const std::string remove =
        R"({"command":"remove-participant","sequence":3,"participantId":5,"participantType":"USER","ban":true})";
    EXPECT_EQ(serializeCommand(readCommand<RemoveParticipantCommand>(remove)), remove);
}

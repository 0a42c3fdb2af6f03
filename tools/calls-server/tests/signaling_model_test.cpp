// The project's signaling message model against the server: the commands it writes are understood,
// and every message the server sends through a whole call reads into its typed kind.
#include "server_fixture.h"

#include "core/signaling/message_io.h"
#include "core/signaling/notifications.h"
#include "core/signaling/responses.h"

#include <boost/url/url.hpp>

namespace rudiv::callsserver::test {
namespace {

namespace json = boost::json;
namespace signaling = calls::signaling;

constexpr const char* kConversationId = "2c1b7f55-0a41-4f0e-9d2c-5b1e3f7a9c10";

template <class Command>
std::string written(Command command, std::int64_t sequence)
{
    command.sequence = sequence;
    return signaling::serializeCommand(command);
}

// Every text the client got, pings aside, read by the model; the kinds in order of arrival.
std::vector<std::shared_ptr<signaling::Message>> readAll(const SignalingClient& link)
{
    std::vector<std::shared_ptr<signaling::Message>> messages;
    for (const std::string& text : link.received()) {
        if (text != "ping")
            messages.push_back(signaling::readMessage(text));
    }
    return messages;
}

template <class Kind>
const Kind* firstOf(const std::vector<std::shared_ptr<signaling::Message>>& messages)
{
    for (const auto& message : messages) {
        if (const auto* kind = dynamic_cast<const Kind*>(message.get()))
            return kind;
    }
    return nullptr;
}

using SignalingModelConformance = CallsServerTest;

TEST_F(SignalingModelConformance, AWholeCallReadsIntoTypedMessages)
{
    const Login caller = login("token-1001");
    const Login callee = login("token-2002");
    const json::object started = restAs(caller, "/api/voviv/startConversation",
                                        {{"conversationId", kConversationId}, {"isVideo", "true"}, {"externalIds", "2002"}})
                                     .object();
    boost::urls::url callerUrl(started.at("endpoint").as_string());
    callerUrl.params().set("peerId", "11");
    const json::object params =
        restAs(callee, "/api/voviv/getConversationParams", {{"conversationId", kConversationId}}).object();
    boost::urls::url calleeUrl(params.at("endpoint").as_string());
    calleeUrl.params().set("conversationId", kConversationId);
    calleeUrl.params().set("tgt", "accept");
    calleeUrl.params().set("token", std::string(params.at("token").as_string()));
    calleeUrl.params().set("userId", std::to_string(callee.uid));
    calleeUrl.params().set("peerId", "22");
    calleeUrl.params().set("capabilities", "1D");

    const auto callerLink = connect(std::string(callerUrl.encoded_target()));
    ASSERT_TRUE(callerLink->nextNamed("notification", "connection"));
    const auto calleeLink = connect(std::string(calleeUrl.encoded_target()));
    ASSERT_TRUE(calleeLink->nextNamed("notification", "connection"));

    signaling::AcceptCallCommand accept;
    accept.mediaSettings.isAudioEnabled = true;
    calleeLink->send(written(accept, 1));
    ASSERT_TRUE(callerLink->nextNamed("notification", "accepted-call"));

    signaling::TransmitDataCommand offer;
    offer.participantId = callee.uid;
    offer.participantType = signaling::IdType::USER;
    offer.data = signaling::JsonObject{{"sdp", signaling::JsonObject{{"sdp", "v=0\r\n"}, {"type", "offer"}}}};
    callerLink->send(written(offer, 1));
    ASSERT_TRUE(calleeLink->nextNamed("notification", "transmitted-data"));

    signaling::HoldCommand hold;
    hold.hold = true;
    calleeLink->send(written(hold, 2));
    ASSERT_TRUE(callerLink->nextNamed("notification", "hold"));

    signaling::HangupCommand hangup;
    hangup.reason = signaling::HangupReason::HUNGUP;
    callerLink->send(written(hangup, 2));
    ASSERT_TRUE(calleeLink->nextNamed("notification", "closed-conversation"));
    ASSERT_TRUE(callerLink->nextNamed("response", "hangup"));

    const auto callerMessages = readAll(*callerLink);
    const auto calleeMessages = readAll(*calleeLink);
    for (const auto* messages : {&callerMessages, &calleeMessages}) {
        for (const auto& message : *messages)
            EXPECT_TRUE(message) << "a message the model cannot read";
    }

    const auto* connection = firstOf<signaling::Connection>(calleeMessages);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->peerId.id, 22);
    EXPECT_EQ(connection->conversation.id, kConversationId);
    EXPECT_EQ(connection->conversation.topology, signaling::Topology::DIRECT);
    ASSERT_TRUE(connection->conversation.participants);
    EXPECT_EQ(connection->conversation.participants->size(), 2u);

    const auto* accepted = firstOf<signaling::AcceptedCall>(callerMessages);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->participantId, callee.uid);
    EXPECT_EQ(accepted->participantType, signaling::IdType::USER);
    EXPECT_EQ(accepted->peerId.id, 22);
    EXPECT_EQ(accepted->mediaSettings.isAudioEnabled, true);
    EXPECT_EQ(accepted->capabilities, "1D");

    const auto* relayed = firstOf<signaling::TransmittedData>(calleeMessages);
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->participantId, caller.uid);
    ASSERT_TRUE(relayed->data.sdp);
    EXPECT_EQ(relayed->data.sdp->type, "offer");
    EXPECT_EQ(relayed->data.sdp->sdp, "v=0\r\n");

    const auto* held = firstOf<signaling::HoldNotification>(callerMessages);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->hold);

    const auto* hungup = firstOf<signaling::Hungup>(calleeMessages);
    ASSERT_TRUE(hungup);
    EXPECT_EQ(hungup->participantId, caller.uid);
    EXPECT_EQ(hungup->reason, signaling::HangupReason::HUNGUP);
    const auto* closed = firstOf<signaling::ClosedConversation>(calleeMessages);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->reason, signaling::HangupReason::HUNGUP);

    EXPECT_TRUE(firstOf<signaling::AcceptCallResponse>(calleeMessages));
    EXPECT_TRUE(firstOf<signaling::HoldCommandResponse>(calleeMessages));
    EXPECT_TRUE(firstOf<signaling::TransmitDataResponse>(callerMessages));
    EXPECT_TRUE(firstOf<signaling::HangupResponse>(callerMessages));
}

TEST_F(SignalingModelConformance, RefusalsAndErrorsReadAsTheirKinds)
{
    const Login caller = login("token-1001");
    const json::object started = restAs(caller, "/api/voviv/startConversation",
                                        {{"conversationId", kConversationId}, {"isVideo", "false"}, {"externalIds", "2002"}})
                                     .object();
    boost::urls::url url(started.at("endpoint").as_string());
    const auto link = connect(std::string(url.encoded_target()));
    ASSERT_TRUE(link->nextNamed("notification", "connection"));
    link->send(R"({"command":"transmit-data","sequence":3,"participantId":5,"participantType":"USER","data":{}})");
    ASSERT_TRUE(link->nextNamed("type", "error"));

    url.params().set("token", "wrong");
    const auto refused = connect(std::string(url.encoded_target()));
    ASSERT_TRUE(refused->waitClosed());

    const auto notFound = readAll(*link).back();
    const auto* participantNotFound = dynamic_cast<const signaling::ParticipantNotFound*>(notFound.get());
    ASSERT_TRUE(participantNotFound);
    EXPECT_EQ(participantNotFound->sequence, 3);
    EXPECT_TRUE(dynamic_cast<const signaling::InvalidToken*>(readAll(*refused).front().get()));
}

} // namespace
} // namespace rudiv::callsserver::test

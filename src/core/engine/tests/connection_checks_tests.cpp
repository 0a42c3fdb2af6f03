// The self-party checks of a "connection" notification.

#include "core/engine/connection_checks.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

namespace {

using namespace calls;
using signaling::ParticipantCallState;
using Kind = ConnectionVerdict::Kind;
namespace ws = transport::errors::server;

const ParticipantKeyInternal kSelf(1001, signaling::IdType::USER);

signaling::Participant party(std::int64_t id, ParticipantCallState state)
{
    signaling::Participant participant;
    participant.id = id;
    participant.state = state;
    return participant;
}

signaling::Connection connectionWith(std::optional<std::vector<signaling::Participant>> participants)
{
    signaling::Connection connection;
    connection.conversation.id = "conv-1";
    connection.conversation.participants = std::move(participants);
    connection.peerId.id = 77;
    return connection;
}

TEST(ConnectionChecksTest, AMissingOrUnsoundSelfPartyDropsTheCallWithItsError)
{
    struct Case {
        std::optional<std::vector<signaling::Participant>> participants;
        ws::Ws error;
        std::string line;
    };
    const Case cases[] = {
        {std::nullopt, ws::Ws::IllegalConversationState, "Empty participants list, drop the call"},
        {std::vector<signaling::Participant>{}, ws::Ws::ParticipantNotFound, "No self party in participants list, drop the call"},
        {std::vector{party(2002, ParticipantCallState::ACCEPTED)}, ws::Ws::ParticipantNotFound,
         "No self party in participants list, drop the call"},
        {std::vector{party(1001, ParticipantCallState::HUNGUP)}, ws::Ws::IllegalParticipantState,
         "Inconsistent self party state, drop the call"},
        {std::vector{party(1001, ParticipantCallState::REJECTED)}, ws::Ws::IllegalParticipantState,
         "Inconsistent self party state, drop the call"},
    };
    for (const auto& c : cases) {
        DefaultLogCapture log;
        const auto verdict = checkSelfParty(connectionWith(c.participants), kSelf);
        EXPECT_EQ(verdict.kind, Kind::Drop) << c.line;
        EXPECT_EQ(verdict.error, transport::errors::TransportError(c.error)) << c.line;
        EXPECT_EQ(log.texts(spdlog::level::err), std::vector<std::string>{c.line});
    }
}

TEST(ConnectionChecksTest, AbsentKindAndDeviceMatchAUserWithoutDevice)
{
    EXPECT_EQ(checkSelfParty(connectionWith(std::vector{party(1001, ParticipantCallState::CALLED)}), kSelf).kind, Kind::Proceed);
    auto other = party(1001, ParticipantCallState::CALLED);
    other.deviceIdx = 2;
    EXPECT_EQ(checkSelfParty(connectionWith(std::vector{other}), kSelf).kind, Kind::Drop);
}

TEST(ConnectionChecksTest, AnotherInstancesPeerOnAnAcceptedSelfPartyIsAcceptedByOtherUnlessCreator)
{
    DefaultLogCapture log;
    auto self = party(1001, ParticipantCallState::ACCEPTED);
    EXPECT_EQ(checkSelfParty(connectionWith(std::vector{self}), kSelf).kind, Kind::Proceed); // no peer id
    self.peerId = signaling::PeerId{77, std::nullopt};
    EXPECT_EQ(checkSelfParty(connectionWith(std::vector{self}), kSelf).kind, Kind::Proceed);
    self.peerId = signaling::PeerId{78, std::nullopt};
    EXPECT_EQ(checkSelfParty(connectionWith(std::vector{self}), kSelf).kind, Kind::AcceptedByOther);
    EXPECT_EQ(log.texts(spdlog::level::warn),
              std::vector<std::string>{"Peer ID mismatch for the self party, it seems like another instance picked up a call"});
    self.roles = std::vector{signaling::Participant::Role::CREATOR};
    EXPECT_EQ(checkSelfParty(connectionWith(std::vector{self}), kSelf).kind, Kind::Proceed);
}

} // namespace

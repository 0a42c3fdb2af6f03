#include "state_fixture.h"

namespace state_test {
namespace {

using Role = signaling::Participant::Role;
using signaling::HangupReason;

signaling::ParticipantJoined joined(signaling::Participant participant)
{
    signaling::ParticipantJoined message;
    message.participant = std::move(participant);
    return message;
}

signaling::Hungup hungup(std::int64_t id, HangupReason reason)
{
    signaling::Hungup message;
    message.participantId = id;
    message.participantType = signaling::IdType::USER;
    message.reason = reason;
    return message;
}

TEST_F(StateTest, AJoinPublishesOnceAndALeaveRemembersTheRoom)
{
    initSelf();
    state.update(joined(participant(2)));
    state.update(joined(participant(2)));
    EXPECT_EQ(names(), (std::vector<std::string>{"ParticipantUpdated", "ParticipantUpdated"}));

    const_cast<ParticipantData&>(*state.findParticipant(user(2))).roomAssignment() = RoomAssignment{5, true};
    published.clear();
    state.update(hungup(2, HangupReason::BUSY));
    EXPECT_EQ(names(), std::vector<std::string>{"ParticipantLeft"});
    EXPECT_EQ(lastOf<events::ParticipantLeft>().reason, HangupReason::BUSY);
    EXPECT_EQ(owner.journal.back(), "erase u2");
    EXPECT_EQ(state.offlineRoomAssignments().at(user(2)), 5);
    EXPECT_TRUE(logs.contains("Keep disconnected participant with key USER_#2, assigned to room 5"));

    state.update(joined(participant(2)));
    const auto& back = state.findParticipant(user(2))->roomAssignment();
    EXPECT_EQ(back.id, 5);
    EXPECT_FALSE(back.inRoom);
    EXPECT_TRUE(state.offlineRoomAssignments().empty());
}

TEST_F(StateTest, TheSelfKeyIsNeverErased)
{
    initSelf(1);
    state.update(hungup(1, HangupReason::HUNGUP));
    EXPECT_NE(state.findParticipant(user(1)), nullptr);
    EXPECT_TRUE(logs.contains("Trying to remove self key"));
    EXPECT_TRUE(published.empty());
}

TEST_F(StateTest, UnknownParticipantsInNotificationsChangeNothing)
{
    initSelf();
    signaling::AcceptedCall accepted;
    accepted.participantId = 9;
    accepted.participantType = signaling::IdType::USER;
    state.update(accepted);
    state.update(hungup(9, HangupReason::HUNGUP));
    signaling::MediaSettingsChanged media;
    media.participantId = 9;
    media.participantType = signaling::IdType::USER;
    state.update(media);
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(state.participantCount(), 1u);
    EXPECT_TRUE(logs.contains("Received 'accepted-call' notification for non-existing USER_#9"));
    EXPECT_TRUE(logs.contains("Trying to remove a non-existing USER_#9"));
    EXPECT_TRUE(logs.contains("Received 'media-settings-changed' notification for non-existing USER_#9"));
}

TEST_F(StateTest, LeavingTakesTheSharedMoviesAlong)
{
    initSelf();
    auto sharer = participant(2);
    sharer.movieShareInfos = std::vector<signaling::SharedMovieInfo>{
        {.movieId = 4, .initiatorId = "u2", .source = signaling::MovieShareSource::MOVIE},
        {.movieId = 5, .initiatorId = "u2", .source = signaling::MovieShareSource::STREAM}};
    state.update(joined(sharer));
    EXPECT_EQ(state.movies().size(), 2u);
    published.clear();
    state.update(hungup(2, HangupReason::HUNGUP));
    EXPECT_EQ(names(), (std::vector<std::string>{"ParticipantLeft", "MovieStopped", "MovieStopped"}));
    EXPECT_TRUE(state.movies().empty());
}

TEST_F(StateTest, RevokingAdminResetsTheRoomButRevokingCreatorDoesNot)
{
    initSelf();
    auto p = participant(2);
    p.roles = std::vector<Role>{Role::CREATOR, Role::ADMIN};
    state.addParticipant(p, false);
    const_cast<ParticipantData&>(*state.findParticipant(user(2))).roomAssignment() = RoomAssignment{3, true};

    state.setParticipantRoles({Role::CREATOR}, true, user(2));
    EXPECT_EQ(names(), std::vector<std::string>{"ParticipantUpdated"});
    EXPECT_EQ(state.findParticipant(user(2))->roomAssignment().id, 3);

    published.clear();
    state.setParticipantRoles({Role::ADMIN}, true, user(2));
    EXPECT_EQ(names(), (std::vector<std::string>{"ParticipantUpdated", "ParticipantUpdated"}));
    EXPECT_EQ(state.findParticipant(user(2))->roomAssignment().id, 0);
    EXPECT_FALSE(state.findParticipant(user(2))->roomAssignment().inRoom);

    published.clear();
    state.setParticipantRoles({}, true, user(99));
    EXPECT_TRUE(published.empty());
}

TEST_F(StateTest, TheSelfHandIsLoweredByTheServer)
{
    initSelf(1);
    state.setHandRaised(true);
    EXPECT_EQ(owner.sentNames().back(), "change-participant-state");
    published.clear();
    signaling::ParticipantStateChanged changed;
    changed.participantId = 1;
    changed.participantType = signaling::IdType::USER;
    state.update(changed);
    EXPECT_EQ(names(), (std::vector<std::string>{"HandLowered", "ParticipantUpdated"}));
    EXPECT_EQ(state.localMedia().switches.handRaised, false);
}

TEST_F(StateTest, AWaitingHallListReplacesTheWaitingParticipants)
{
    initSelf();
    auto waiting = participant(7);
    waiting.restricted = true;
    state.addParticipant(waiting, false);
    signaling::ChatRoomUpdated first;
    first.totalCount = 1;
    first.firstParticipants = std::vector<signaling::ChatRoomAttendee>{{{1, "u7"}, std::nullopt}};
    state.update(first);
    EXPECT_EQ(owner.sentNames(), std::vector<std::string>{"get-waiting-hall"});
    EXPECT_EQ(state.chatRoomKeys(), ConversationState::KeySet{user(7)});

    EXPECT_EQ(state.findParticipant(user(7))->participant().restricted, true);
    published.clear();
    signaling::ChatRoomUpdated second;
    second.totalCount = 1;
    second.firstParticipants = std::vector<signaling::ChatRoomAttendee>{{{2, "u8"}, std::nullopt}, {{3, "x!"}, std::nullopt}};
    state.update(second);
    EXPECT_EQ(state.findParticipant(user(7)), nullptr);
    ASSERT_NE(state.findParticipant(user(8)), nullptr);
    EXPECT_EQ(state.findParticipant(user(8))->participant().restricted, true);
    EXPECT_TRUE(logs.contains("with invalid CompositeEntityId: 'x!'"));
    EXPECT_EQ(names(), (std::vector<std::string>{"ChatRoomUpdated", "ParticipantLeft", "ParticipantUpdateBatch"}));
}

} // namespace
} // namespace state_test

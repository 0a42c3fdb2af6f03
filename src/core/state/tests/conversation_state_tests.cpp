#include "state_fixture.h"

#include <stdexcept>

namespace state_test {
namespace {

using Role = signaling::Participant::Role;
using signaling::ConversationOption;

TEST_F(StateTest, TheSelfRecordIsMissingBeforeInitAndPresentAfter)
{
    EXPECT_THROW(state.getSelfData(), std::out_of_range);
    EXPECT_TRUE(logs.contains("m_selfKey"));
    EXPECT_FALSE(state.generatedId().empty());

    initSelf(1, true, false);
    const auto& media = state.getSelfData().participant().mediaSettings;
    EXPECT_EQ(media.isAudioEnabled, true);
    EXPECT_EQ(media.isVideoEnabled, false);
    EXPECT_EQ(media.audioBitrateBps, 0);
    EXPECT_TRUE(
        logs.contains("Initial multimedia state: microphone=true, camera=false, screencast=false, fast screencast=false"));
    EXPECT_TRUE(published.empty());
}

TEST_F(StateTest, StoringAgainKeepsTheRoomAndResetsTheLocalStatus)
{
    initSelf();
    state.addParticipant(participant(2), false);
    auto& stored = const_cast<ParticipantData&>(*state.findParticipant(user(2)));
    stored.roomAssignment() = RoomAssignment{7, true};
    stored.status().connectionQuality = 0;
    stored.status().audioActive = true;

    auto [it, inserted] = state.storeParticipant(
        user(2), std::nullopt, ParticipantData(stored.ownerActions(), participant(2), ParticipantLocalStatus{}));
    EXPECT_FALSE(inserted);
    EXPECT_EQ(it->second.roomAssignment().id, 7);
    EXPECT_TRUE(it->second.roomAssignment().inRoom);
    EXPECT_EQ(it->second.status().connectionQuality, 2);
    EXPECT_FALSE(it->second.status().audioActive);
}

TEST_F(StateTest, MetricsCountTheSecondParticipantOnceAndEachScreenShareStart)
{
    initSelf();
    EXPECT_EQ(countMetrics(metrics::FlatEvent::REMOTE_PARTICIPANT_PRESENT), 0u);
    auto sharing = participant(2);
    sharing.mediaSettings.isScreenSharingEnabled = true;
    state.addParticipant(sharing, false);
    state.addParticipant(sharing, false);
    EXPECT_EQ(countMetrics(metrics::FlatEvent::REMOTE_PARTICIPANT_PRESENT), 1u);
    EXPECT_EQ(countMetrics(metrics::FlatEvent::SCREENCAST_STARTED), 1u);
    for (const auto& entry : metricEntries) {
        if (entry.event == metrics::FlatEvent::SCREENCAST_STARTED)
            EXPECT_EQ(entry.streamKey, hashValue(user(2)));
    }

    state.removeParticipant(user(2), signaling::HangupReason::HUNGUP);
    state.addParticipant(participant(3), false);
    EXPECT_EQ(countMetrics(metrics::FlatEvent::REMOTE_PARTICIPANT_PRESENT), 1u);
}

TEST_F(StateTest, AWireParticipantWithoutIdIsAUserWithIdZero)
{
    EXPECT_EQ(ConversationState::getKey(signaling::Participant{}), user(0));
}

TEST_F(StateTest, AListLeavesTheSelfRecordAndTheChangedKeysAlone)
{
    initSelf(1);
    auto self = participant(1);
    self.roles = std::vector<Role>{Role::ADMIN};
    ConversationState::KeySet changed;
    state.addParticipants({self, participant(2)}, changed);
    EXPECT_EQ(changed, ConversationState::KeySet{user(2)});
    EXPECT_FALSE(state.getSelfData().participant().roles);
}

TEST_F(StateTest, OptionsPublishOnEveryChangeAndOnlyOnChangeWhenNotForced)
{
    state.setOption(ConversationOption::WAITING_HALL, true);
    state.setOption(ConversationOption::WAITING_HALL, true);
    state.setOption(ConversationOption::ASR, false);
    EXPECT_EQ(eventsOf<events::ConversationOptionsUpdated>().size(), 3u);
    EXPECT_TRUE(lastOf<events::ConversationOptionsUpdated>().waitingHall);

    published.clear();
    state.setOptions({ConversationOption::WAITING_HALL, ConversationOption::WAIT_FOR_ADMIN}, false);
    ASSERT_EQ(published.size(), 1u);
    state.setOptions({ConversationOption::WAIT_FOR_ADMIN, ConversationOption::WAITING_HALL, ConversationOption::WAITING_HALL},
                     false);
    EXPECT_EQ(published.size(), 1u);
    state.setOptions({ConversationOption::WAITING_HALL}, false);
    EXPECT_EQ(published.size(), 2u);

    state.update(signaling::OptionsChanged{});
    const auto cleared = lastOf<events::ConversationOptionsUpdated>();
    EXPECT_FALSE(cleared.waitingHall || cleared.waitForAdmin || cleared.adminIsHere || cleared.requireAuthToJoin ||
                 cleared.feedback || cleared.recurring || cleared.asr);
    EXPECT_EQ(published.size(), 3u);
}

TEST_F(StateTest, LookupsLogWhatTheyCannotFind)
{
    initSelf();
    EXPECT_EQ(state.findParticipantByWireId("u5", "'x' notification"), nullptr);
    EXPECT_TRUE(logs.contains("Received 'x' notification for non-existing USER_#5"));
    EXPECT_EQ(state.findParticipantByWireId("nonsense", "'x' notification"), nullptr);
    EXPECT_TRUE(logs.contains("Received 'x' notification for invalid key nonsense"));
    EXPECT_NE(state.findParticipantByWireId("u1", "'x' notification"), nullptr);
}

TEST_F(StateTest, AnEventCarriesTheRecordInTheFactoryForm)
{
    initSelf(1, false, false);
    auto remote = participant(2, 3);
    remote.mediaSettings.isAudioEnabled = true;
    remote.participantState = signaling::ParticipantStateInfo{{{"hand", "true"}, {"drat", "1"}}};
    remote.roles = std::vector<Role>{Role::CREATOR};
    remote.movieShareInfos = std::vector<signaling::SharedMovieInfo>{
        {.movieId = 9, .initiatorId = "u2:d3", .source = signaling::MovieShareSource::MOVIE},
        {.movieId = 8, .initiatorId = "u2:d3", .source = signaling::MovieShareSource::STREAM}};
    state.addParticipant(remote, true);
    const auto event = lastOf<events::ParticipantUpdated>();
    EXPECT_EQ(event.key, ParticipantKeyCommon(user(2, 3)));
    EXPECT_TRUE(event.audioEnabled);
    EXPECT_FALSE(event.handUp);
    EXPECT_TRUE(event.drawingAttention);
    EXPECT_TRUE(event.rolesKnown && event.isCreator && !event.isAdmin);
    ASSERT_EQ(event.movieKeys.size(), 2u);
    EXPECT_EQ(event.movieKeys[0], MovieKeyCommon(MovieKeyInternal{8}));
    EXPECT_FALSE(event.roomIdSet);
}

TEST_F(StateTest, TheSelfEventShowsTheAppliedMediaNotTheRecord)
{
    initSelf(1, false, false);
    auto& self = state.getSelfData();
    self.participant().mediaSettings.isAudioEnabled = true;
    self.status().audioActive = true;
    const auto event = self.makeParticipantUpdatedValue();
    EXPECT_FALSE(event.audioEnabled);
    EXPECT_FALSE(event.talking);
}

TEST_F(StateTest, ARoomsOwnMuteStatesShowWhileTheParticipantIsInIt)
{
    initSelf();
    state.addParticipant(participant(2), false);
    auto& remote = const_cast<ParticipantData&>(*state.findParticipant(user(2)));
    remote.roomAssignment() = RoomAssignment{7, true};
    remote.roomSettings()[7].muteStates = signaling::MuteStates{.VIDEO = signaling::MuteState::MUTE};
    const auto event = remote.makeParticipantUpdatedValue();
    EXPECT_EQ(event.muteStates.VIDEO, signaling::MuteState::MUTE);
    EXPECT_TRUE(event.roomIdSet);
    EXPECT_EQ(event.roomId, 7);
}

TEST_F(StateTest, ParticipantUpdatesGoOutAsNothingOneEventOrOneBatch)
{
    initSelf();
    state.addParticipant(participant(2), false);
    state.publishParticipantUpdates({});
    EXPECT_TRUE(published.empty());
    state.publishParticipantUpdates({user(2)});
    EXPECT_EQ(names(), std::vector<std::string>{"ParticipantUpdated"});
    state.publishParticipantUpdates({user(2), user(99)});
    EXPECT_EQ(names().back(), "ParticipantUpdateBatch");
    EXPECT_EQ(lastOf<events::ParticipantUpdateBatch>().size(), 1u);

    published.clear();
    state.requestParticipantUpdates();
    EXPECT_TRUE(published.empty());
}

} // namespace
} // namespace state_test

#include "state_fixture.h"

namespace state_test {
namespace {

using Role = signaling::Participant::Role;
using signaling::MediaOption;
using signaling::MuteState;

// One case: who the participant is, what mutes it and the conversation, and the answer per medium.
struct PermissionCase {
    const char* name;
    std::optional<std::vector<Role>> roles;
    bool restricted;
    std::optional<MuteState> own;
    std::optional<MuteState> conversation;
    std::optional<std::vector<MediaOption>> unmute;
    bool moviesForAdminsOnly;
    // Expected for AUDIO and MOVIE_SHARING.
    bool audio;
    bool movies;
    const char* reason;
};

const PermissionCase kCases[] = {
    {"regular, nothing muted", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, false, true, true,
     "Enabling microphone is allowed due to conversation mute state"},
    {"regular, conversation MUTE", std::nullopt, false, std::nullopt, MuteState::MUTE, std::nullopt, false, true, true,
     "Enabling microphone is allowed due to conversation mute state"},
    {"regular, conversation MUTE_PERMANENT", std::nullopt, false, std::nullopt, MuteState::MUTE_PERMANENT, std::nullopt, false,
     false, false, "Enabling microphone is NOT allowed due to conversation mute state"},
    {"regular, own MUTE over conversation MUTE_PERMANENT", std::nullopt, false, MuteState::MUTE, MuteState::MUTE_PERMANENT,
     std::nullopt, false, true, true, "Enabling microphone is allowed due to participant mute state"},
    {"regular, own MUTE_PERMANENT", std::nullopt, false, MuteState::MUTE_PERMANENT, std::nullopt, std::nullopt, false, false,
     false, "Enabling microphone is NOT allowed due to participant mute state"},
    {"admin, own MUTE_PERMANENT", std::vector<Role>{Role::ADMIN}, false, MuteState::MUTE_PERMANENT, std::nullopt, std::nullopt,
     false, true, true, "Enabling microphone is allowed due to participant role"},
    {"creator, conversation MUTE_PERMANENT", std::vector<Role>{Role::CREATOR}, false, std::nullopt, MuteState::MUTE_PERMANENT,
     std::nullopt, false, true, true, "Enabling microphone is allowed due to participant role"},
    {"waiting, conversation MUTE_PERMANENT", std::nullopt, true, std::nullopt, MuteState::MUTE_PERMANENT, std::nullopt, false,
     true, true, nullptr},
    {"one-time unmute over own MUTE_PERMANENT", std::nullopt, false, MuteState::MUTE_PERMANENT, std::nullopt,
     std::vector<MediaOption>{MediaOption::AUDIO, MediaOption::MOVIE_SHARING}, false, true, true,
     "Enabling microphone is allowed due to one-time unmute permission"},
    {"movies for admins, regular with unmute", std::nullopt, false, std::nullopt, std::nullopt,
     std::vector<MediaOption>{MediaOption::MOVIE_SHARING}, true, true, false, nullptr},
    {"movies for admins, creator", std::vector<Role>{Role::CREATOR}, false, std::nullopt, std::nullopt, std::nullopt, true, true,
     false, nullptr},
    {"movies for admins, admin", std::vector<Role>{Role::ADMIN}, false, std::nullopt, std::nullopt, std::nullopt, true, true,
     true, nullptr},
};

class MediaPermissionTest : public StateTest, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(MediaPermissionTest, TheRuleAnswersPerRoleStateAndMedium)
{
    const auto& c = GetParam();
    initSelf(1, false, false);
    auto self = participant(1);
    self.roles = c.roles;
    if (c.restricted)
        self.restricted = true;
    if (c.own)
        self.muteStates = signaling::MuteStates{.AUDIO = c.own, .MOVIE_SHARING = c.own};
    self.unmuteOptions = c.unmute;
    state.addParticipant(self, false);
    signaling::MuteStates conversation;
    conversation.AUDIO = c.conversation;
    conversation.MOVIE_SHARING = c.conversation;
    state.updateConversationMuteStates(conversation, false);
    if (c.moviesForAdminsOnly)
        state.updateFeaturesPerRole({{signaling::Feature::MOVIE_SHARE, {Role::ADMIN}}}, false);

    const auto& record = state.getSelfData();
    EXPECT_EQ(state.isMediaAllowed(record, MediaOption::AUDIO), c.audio) << c.name;
    EXPECT_EQ(state.isMediaAllowed(record, MediaOption::MOVIE_SHARING), c.movies) << c.name;
    // The keeping form leaves one-time permissions where they are; the local user's form logs why.
    EXPECT_EQ(record.participant().unmuteOptions, c.unmute);
    const auto event = record.makeParticipantUpdatedValue();
    EXPECT_EQ(event.allowedMedia.AUDIO, c.audio);
    EXPECT_EQ(event.allowedMedia.MOVIE_SHARING, c.movies);
    EXPECT_EQ(state.isMicrophoneAllowed(), c.audio) << c.name;
    if (c.reason)
        EXPECT_TRUE(logs.contains(c.reason)) << c.name << "\n" << logs.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaPermissionTest, ::testing::ValuesIn(kCases));

TEST_F(StateTest, AOneTimeUnmuteIsUsedUpByTheLocalUser)
{
    initSelf(1, false, false);
    auto self = participant(1);
    self.muteStates = signaling::MuteStates{.VIDEO = MuteState::MUTE_PERMANENT};
    self.unmuteOptions = std::vector<MediaOption>{MediaOption::VIDEO};
    state.addParticipant(self, false);
    EXPECT_TRUE(state.isCameraAllowed());
    EXPECT_EQ(state.getSelfData().participant().unmuteOptions, std::vector<MediaOption>{});
    EXPECT_FALSE(state.isCameraAllowed());
}

TEST_F(StateTest, AnEmptyRoleListReservesTheFeatureForNobody)
{
    initSelf(1, false, false);
    auto self = participant(1);
    self.roles = std::vector<Role>{Role::CREATOR, Role::ADMIN};
    state.addParticipant(self, false);
    state.updateFeaturesPerRole({{signaling::Feature::MOVIE_SHARE, {}}}, false);
    EXPECT_FALSE(state.isMovieSharingAllowed());
    EXPECT_TRUE(logs.contains("Enabling movies is disallowed due to feature per role restriction"));
}

TEST_F(StateTest, MuteStatesOfTheConversationPublishOnlyWhenChangedUnlessForced)
{
    state.updateConversationMuteStates({}, false);
    EXPECT_TRUE(published.empty());
    state.updateConversationMuteStates({}, true);
    EXPECT_EQ(names(), std::vector<std::string>{"ConversationMuteStatesUpdated"});
}

TEST_F(StateTest, MuteAllSwitchesTheLocalMicrophoneOffAndTellsWhy)
{
    initSelf(1, true, false);
    state.addParticipant(participant(2), false);
    auto admin = participant(3);
    admin.roles = std::vector<Role>{Role::ADMIN};
    state.addParticipant(admin, false);
    published.clear();
    owner.sent.clear();

    signaling::MuteParticipant mute;
    mute.adminId = "u3";
    mute.muteAll = true;
    mute.stateUpdated = true;
    mute.muteStates = signaling::MuteStates{.AUDIO = MuteState::MUTE};
    mute.mediaOptions = std::vector<MediaOption>{MediaOption::AUDIO};
    state.update(mute);

    EXPECT_FALSE(state.localMedia().requested[0]);
    EXPECT_EQ(owner.journal.back(), "microphone off");
    EXPECT_EQ(owner.sentNames(), std::vector<std::string>{"change-media-settings"});
    const auto disabled = lastOf<events::MediaDisabled>();
    EXPECT_EQ(disabled.muteStates.AUDIO, MuteState::MUTE);
    EXPECT_TRUE(disabled.muteAll);
    EXPECT_EQ(disabled.adminKey, std::optional(ParticipantKeyCommon(user(3))));
    EXPECT_EQ(state.muteStates().AUDIO, MuteState::MUTE);
    EXPECT_EQ(names().front(), "ConversationMuteStatesUpdated");
    EXPECT_EQ(names().back(), "ParticipantUpdateBatch");
}

TEST_F(StateTest, AnUnmuteRequestUnderMuteAllLeavesOutPermanentlyMutedMedia)
{
    initSelf(1, false, false);
    auto self = participant(1);
    self.muteStates = signaling::MuteStates{.VIDEO = MuteState::MUTE_PERMANENT};
    state.addParticipant(self, false);
    signaling::MuteParticipant unmute;
    // The local participant asked as the admin, so its own states are not cleared.
    unmute.adminId = "u1";
    unmute.muteAll = true;
    unmute.unmute = true;
    unmute.requestedMedia = std::vector<MediaOption>{MediaOption::AUDIO, MediaOption::VIDEO};
    state.update(unmute);
    const auto allowed = lastOf<events::MediaAllowed>();
    EXPECT_TRUE(allowed.media.AUDIO);
    EXPECT_FALSE(allowed.media.VIDEO);
    EXPECT_TRUE(allowed.requested);
    EXPECT_EQ(allowed.adminKey, ParticipantKeyCommon(user(1)));
}

} // namespace
} // namespace state_test

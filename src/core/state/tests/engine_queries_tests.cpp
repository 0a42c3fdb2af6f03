// What the session engine asks of the state, the data-channel updates, chat and reactions, and the
// records from the server that the state must survive unchanged.

#include "state_fixture.h"

#include <regex>
#include <stdexcept>

namespace state_test {
namespace {

using Role = signaling::Participant::Role;

std::string cameraText(const ParticipantKeyInternal& key)
{
    return toString(VideoStreamKeyInternal(key, VideoStreamType::CAMERA));
}

class QueriesTest : public StateTest {
protected:
    // The local participant 1 and participants 2 and 3, mapped to compact ids 12 and 13.
    void setUpCall()
    {
        initSelf(1);
        state.addParticipant(participant(2), false);
        state.addParticipant(participant(3), false);
        transport::IDMappings mappings;
        mappings.composite2compactIDs = {{cameraText(user(2)), 12}, {cameraText(user(3)), 13}, {cameraText(user(1)), 11}};
        state.update(mappings);
        published.clear();
    }

    std::vector<ParticipantKeyInternal> updatedKeys() const
    {
        std::vector<ParticipantKeyInternal> keys;
        for (const auto& event : eventsOf<events::ParticipantUpdated>())
            keys.push_back(std::get<ParticipantKeyInternal>(event.key));
        return keys;
    }

    const ParticipantData& record(std::int64_t id) const { return *state.findParticipant(user(id)); }
};

TEST_F(QueriesTest, EachStateHasItsOwnVersionFourIdentifier)
{
    const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(std::regex_match(state.generatedId(), uuid)) << state.generatedId();
    EXPECT_EQ(state.generatedId(), state.generatedId());
    ConversationState other{owner, dispatcher, hub};
    EXPECT_TRUE(std::regex_match(other.generatedId(), uuid));
    EXPECT_NE(other.generatedId(), state.generatedId());
}

TEST_F(QueriesTest, StatisticsAreLabelledByTheGeneratedIdUntilTheConversationIsKnown)
{
    auto identity = state.getStatisticsIdentity();
    EXPECT_EQ(identity.conversation, state.generatedId());
    EXPECT_EQ(identity.participant, "");
    EXPECT_EQ(identity.topology, signaling::Topology::DIRECT);

    state.init("conv-9", user(-42), 5, std::nullopt, false, false, false, false);
    signaling::TopologyChanged topology;
    topology.topology = signaling::Topology::SERVER;
    state.update(topology);
    identity = state.getStatisticsIdentity();
    EXPECT_EQ(identity.conversation, "conv-9");
    EXPECT_EQ(identity.participant, "-42");
    EXPECT_EQ(identity.topology, signaling::Topology::SERVER);
    EXPECT_EQ(state.getTransportParams().topology, signaling::Topology::SERVER);
    EXPECT_EQ(state.getTransportParams().selfKey, user(-42));
    EXPECT_EQ(state.getTransportParams().conversationId, "conv-9");

    // A participant still waiting in the hall starts no transport.
    const_cast<ParticipantData&>(state.getSelfData()).participant().restricted = true;
    EXPECT_TRUE(state.isSelfRestricted());
    EXPECT_EQ(state.getTransportParams().topology, signaling::Topology::UNKNOWN);
    EXPECT_EQ(state.getStatisticsIdentity().topology, signaling::Topology::UNKNOWN);
}

TEST_F(QueriesTest, DeliveryChecksFollowTheParticipantsWireRecord)
{
    initSelf(1);
    auto sharing = participant(2);
    sharing.mediaSettings.isVideoEnabled = true;
    sharing.mediaSettings.isAudioEnabled = true;
    signaling::SharedMovieInfo movie;
    movie.movieId = 70;
    movie.initiatorId = "u2";
    movie.source = signaling::MovieShareSource::MOVIE;
    sharing.movieShareInfos = std::vector{movie};
    state.addParticipant(sharing, false);
    state.addParticipant(participant(3), false);

    EXPECT_TRUE(state.hasVideo(user(2)));
    EXPECT_FALSE(state.hasVideo(user(3))); // absent counts as off
    EXPECT_FALSE(state.hasScreenSharing(user(2)));
    EXPECT_TRUE(state.hasMovie(user(2), 70));
    EXPECT_FALSE(state.hasMovie(user(2), 71));
    EXPECT_FALSE(state.hasMovie(user(3), 70));
    EXPECT_FALSE(state.hasVideo(user(9)));
    EXPECT_FALSE(state.isTalking(user(2)));
    state.update(events::ParticipantAudioActivity{user(2), true});
    state.update(events::ParticipantAudioActivity{user(3), true});
    EXPECT_TRUE(state.isTalking(user(2)));
    EXPECT_FALSE(state.isTalking(user(3))); // speaking with the microphone off
}

TEST_F(QueriesTest, RolesRecordsAndStatisticsRecord)
{
    initSelf(1);
    auto admin = participant(2);
    admin.roles = std::vector{Role::ADMIN};
    state.addParticipant(admin, false);
    state.addParticipant(participant(3), false);
    EXPECT_EQ(state.getParticipantRoles(user(2)), (ConversationState::RolesSummary{true, false}));
    EXPECT_EQ(state.getParticipantRoles(user(3)), std::nullopt);
    EXPECT_EQ(state.getParticipantRoles(user(9)), std::nullopt);
    EXPECT_TRUE(logs.contains("Requested invalid participant key"));

    EXPECT_FALSE(state.isRecordActive(0));
    EXPECT_FALSE(state.isRecordActive(7));
    EXPECT_EQ(state.getRecordElapsedMs(), 0);
    state.requestRecordUpdates();
    EXPECT_TRUE(eventsOf<events::RecordStarted>().empty());

    auto stats = state.takeCallStatData();
    ASSERT_TRUE(stats);
    EXPECT_FALSE(state.takeCallStatData());
    state.setCallStatData(std::move(stats));
    EXPECT_TRUE(state.takeCallStatData());
}

TEST_F(QueriesTest, RoomRequestsAskForEveryParticipant)
{
    initSelf(1);
    state.getRoomParticipants(0);
    state.getRoomParticipants(7);
    state.getRooms();
    ASSERT_EQ(owner.sentNames(),
              (std::vector<std::string>{"get-participant-list-chunk", "get-participant-list-chunk", "get-rooms"}));
    const auto main = std::any_cast<signaling::GetParticipantListChunk>(owner.sent[0].command);
    const auto room = std::any_cast<signaling::GetParticipantListChunk>(owner.sent[1].command);
    EXPECT_EQ(main.listType, signaling::ParticipantListType::GRID);
    EXPECT_EQ(main.count, 0);
    EXPECT_FALSE(main.roomId);
    EXPECT_EQ(room.roomId, 7);
    EXPECT_EQ(std::any_cast<signaling::GetRoomsCommand>(owner.sent[2].command).withParticipants, true);
}

TEST_F(QueriesTest, CompactIdsNameParticipantsUntilTheChannelIsReset)
{
    setUpCall();
    transport::NetworkStatus scores;
    scores.compactId2score = {{12, -5}, {13, 250}};
    state.update(scores);
    EXPECT_EQ(*record(2).status().network.score(), 0);
    EXPECT_EQ(*record(3).status().network.score(), 100);
    // 3 was already at 100: only 2 changed.
    EXPECT_EQ(updatedKeys(), std::vector{user(2)});
    state.update(scores);
    EXPECT_EQ(updatedKeys().size(), 1u);

    // The later entry in key order wins.
    transport::IDMappings remap;
    remap.composite2compactIDs = {{cameraText(user(3)), 7}, {"not a key", 8}, {cameraText(user(2)), 7}};
    ASSERT_LT(cameraText(user(2)), cameraText(user(3)));
    state.update(remap);
    EXPECT_TRUE(logs.contains("Received 'IDMappings' binary message with invalid CompositeEntityId: 'not a key'"));
    EXPECT_EQ(state.translateCompactId(7, "test"), user(3));

    state.clearCompactIds();
    published.clear();
    transport::SpeakerChanged speaker;
    speaker.speaker = 12;
    state.update(speaker);
    state.update(scores);
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(logs.contains("Received 'SpeakerChanged' binary message with non-existing compacted ID: 12"));
    EXPECT_TRUE(logs.contains("Received type 6 binary message with non-existing compacted ID: 13"));
}

TEST_F(QueriesTest, SpeakersArePublishedInTheFactoryForm)
{
    setUpCall();
    const auto& shared = state;
    transport::SpeakerChanged speaker;
    speaker.speaker = 13;
    shared.update(speaker);
    signaling::SpeakerChanged notification;
    notification.speaker = "u2";
    shared.update(notification);
    notification.speaker = "u9";
    shared.update(notification);
    notification.speaker = "??";
    shared.update(notification);
    const auto speakers = eventsOf<events::SpeakerChanged>();
    ASSERT_EQ(speakers.size(), 2u);
    EXPECT_EQ(speakers[0].key, ParticipantKeyCommon(user(3)));
    EXPECT_EQ(speakers[1].key, ParticipantKeyCommon(user(2)));
    EXPECT_TRUE(logs.contains("Received 'speaker-changed' notification for non-existing"));
    EXPECT_TRUE(logs.contains("Received 'speaker-changed' notification for invalid key ??"));
}

TEST_F(QueriesTest, AudioActivityListsReplaceEachOtherAndLeaveTheSelfAlone)
{
    setUpCall();
    transport::AudioActivity activity;
    activity.activeParticipants = std::vector<std::int32_t>{11, 12, 99};
    state.update(activity);
    EXPECT_EQ(updatedKeys(), std::vector{user(2)});
    EXPECT_FALSE(state.getSelfData().status().audioActive);
    state.update(activity);
    EXPECT_EQ(updatedKeys().size(), 1u);

    signaling::AudioActivity notification;
    notification.activeParticipants = std::vector<std::string>{"u3"};
    state.update(notification);
    EXPECT_EQ(updatedKeys(), (std::vector{user(2), user(3), user(2)}));
    EXPECT_FALSE(record(2).status().audioActive);
    EXPECT_TRUE(record(3).status().audioActive);

    state.update(signaling::AudioActivity{});
    EXPECT_FALSE(record(3).status().audioActive);
    EXPECT_EQ(updatedKeys().size(), 4u);
}

TEST_F(QueriesTest, StalledCompactIdsReachTheMonitor)
{
    setUpCall();
    transport::StalledActivity stalled;
    stalled.stalledParticipants = std::vector<std::int32_t>{12, 42};
    state.update(stalled);
    EXPECT_EQ(record(2).status().connectionQuality, 0);
    EXPECT_EQ(record(3).status().connectionQuality, 2);
    EXPECT_TRUE(logs.contains("Received StalledActivity with non-existing compacted ID: 42"));
}

TEST_F(QueriesTest, MeasuredNetworkStatusFeedsTheDirectScore)
{
    setUpCall();
    signaling::CustomData peer;
    peer.participantId = 2;
    peer.participantType = signaling::IdType::USER;
    state.update(peer);
    EXPECT_TRUE(published.empty());
    EXPECT_FALSE(logs.contains("Network score for DIRECT topology"));

    peer.data.sdk = signaling::NetworkThreshold{120.0F, 0.01F};
    state.update(peer);
    const auto* figures = record(2).status().network.measured();
    ASSERT_TRUE(figures);
    EXPECT_EQ(*figures, (std::array<float, 4>{0, 0, 120.0F, 0.01F}));
    EXPECT_TRUE(logs.contains("Network score for DIRECT topology: 100, rtt: 120, loss: 0.01"));

    state.update(events::ParticipantNetworkStatus{user(2), std::nullopt, 300.0F, 0.02F});
    EXPECT_EQ(*record(2).status().network.measured(), (std::array<float, 4>{300.0F, 0.02F, 120.0F, 0.01F}));
    published.clear();
    // Within a thousandth in every figure: no change.
    state.update(events::ParticipantNetworkStatus{user(2), std::nullopt, 300.0004F, 0.0203F});
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(*state.getSelfData().status().network.score(), 100);
}

TEST(NetworkScoreEstimator, EvaluatesAtMostOncePerIntervalAndIgnoresSmallChanges)
{
    using namespace std::chrono_literals;
    NetworkScoreEstimator estimator;
    const auto start = NetworkScoreEstimator::Clock::now();
    EXPECT_EQ(estimator.update(1000, 0, start), 100); // inside the first interval
    const auto later = start + 6s;
    EXPECT_EQ(estimator.update(100, 0.02, later), 100); // 85 is exactly 15 % off
    EXPECT_EQ(estimator.update(1000, 0, later + 1s), 100);
    EXPECT_EQ(estimator.update(1000, 0, later + 6s), 35);
    EXPECT_EQ(estimator.update(100, 0.2, later + 12s), 1);
    EXPECT_DOUBLE_EQ(roundTripFactor(0.44), 1.0);
    EXPECT_DOUBLE_EQ(lossFactor(0.5), 0.0);
}

TEST_F(QueriesTest, ChatMessagesFromKnownAndUnknownSenders)
{
    setUpCall();
    signaling::ChatMessage message;
    message.participantId = 2;
    message.participantType = signaling::IdType::USER;
    message.message = std::string();
    message.direct = true;
    state.update(message);
    auto chats = eventsOf<events::ChatMessage>();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].participantKey, ParticipantKeyCommon(user(2)));
    EXPECT_EQ(chats[0].message, "");
    EXPECT_TRUE(chats[0].direct);

    message.message = signaling::JsonValue(std::int64_t{5});
    state.update(message);
    EXPECT_TRUE(logs.contains("On incoming chat message: empty text"));
    message.participantId = 0;
    message.message = std::string("hi");
    state.update(message);
    EXPECT_TRUE(logs.contains("On incoming chat message: invalid participant ID"));
    EXPECT_EQ(eventsOf<events::ChatMessage>().size(), 1u);

    // An unknown sender is asked for; the message comes with the answer.
    message.participantId = 5;
    message.deviceIdx = 2;
    message.direct = false;
    state.update(message);
    ASSERT_EQ(owner.sentNames(), std::vector<std::string>{"get-participants"});
    EXPECT_EQ(std::any_cast<signaling::GetParticipants>(owner.sent[0].command).participantIds,
              std::vector<std::string>{"u5:d2"});
    EXPECT_EQ(eventsOf<events::ChatMessage>().size(), 1u);
    const auto respond = std::any_cast<std::function<void(const signaling::GetParticipantsResponse&)>>(owner.sent[0].onResponse);

    signaling::GetParticipantsResponse twice;
    twice.participants = {participant(5, 2), participant(5, 2)};
    respond(twice);
    EXPECT_TRUE(logs.contains("On incoming chat message: could not get participant; expected exactly 1"));
    signaling::GetParticipantsResponse noExternal;
    noExternal.participants = {participant(5, 2)};
    respond(noExternal);
    EXPECT_TRUE(logs.contains("On incoming chat message: invalid participant external ID"));
    EXPECT_FALSE(state.findParticipant(user(5, 2)));
    EXPECT_EQ(eventsOf<events::ChatMessage>().size(), 1u);

    signaling::GetParticipantsResponse answer;
    answer.participants = {participant(5, 2)};
    answer.participants[0].externalId = signaling::ExternalId{"ext-5", signaling::ExternalType::RURUD};
    published.clear();
    respond(answer);
    ASSERT_EQ(names(), std::vector<std::string>{"ChatMessage"});
    chats = eventsOf<events::ChatMessage>();
    EXPECT_EQ(chats[0].participantKey, ParticipantKeyCommon(user(5, 2)));
    EXPECT_EQ(chats[0].message, "hi");
    EXPECT_FALSE(chats[0].direct);
    EXPECT_TRUE(state.findParticipant(user(5, 2)));
}

TEST_F(QueriesTest, ReactionsNameKnownParticipantsOnly)
{
    setUpCall();
    signaling::FeedbackReceived feedback;
    feedback.feedback = {signaling::FeedbackEntry{"like", 0, {{"u2", {10, 20, 30}}, {"u9", {40}}, {"bad", {50}}}},
                         signaling::FeedbackEntry{"clap", 0, {{"u3", {60}}}}};
    const auto& shared = state;
    shared.update(feedback);
    auto reactions = lastOf<events::ReactionsReceived>();
    EXPECT_FALSE(reactions.roomId);
    ASSERT_EQ(reactions.reactions.size(), 4u);
    EXPECT_EQ(reactions.reactions[2].participantKey, ParticipantKeyCommon(user(2)));
    EXPECT_EQ(reactions.reactions[2].reaction, "like");
    EXPECT_EQ(reactions.reactions[2].time, 30);
    EXPECT_EQ(reactions.reactions[3].reaction, "clap");

    published.clear();
    feedback.feedback = {signaling::FeedbackEntry{"like", 0, {{"u9", {1}}}}};
    feedback.roomId = 4;
    shared.update(feedback);
    EXPECT_TRUE(published.empty());
}

// A broken record from the server is logged; the state stays whole and usable.
TEST_F(QueriesTest, ARecordWithoutTheSelfParticipantKeepsTheStateWhole)
{
    initSelf(1);
    signaling::Connection connection;
    connection.conversation.id = "conv-1";
    connection.conversation.participants = std::vector{participant(2)};
    EXPECT_NO_THROW(state.update(connection));
    EXPECT_TRUE(logs.contains("Received 'connection' notification without self Participant object"));
    EXPECT_TRUE(state.findParticipant(user(1)));
    EXPECT_TRUE(state.findParticipant(user(2)));
    EXPECT_TRUE(state.isConnected());

    // Before the local participant is known at all.
    RecordingOwner otherOwner;
    ConversationState fresh{otherOwner, dispatcher, hub};
    EXPECT_NO_THROW(fresh.update(connection));
    EXPECT_EQ(fresh.participantCount(), 1u);
    EXPECT_NO_THROW(fresh.update(connection));
    EXPECT_EQ(fresh.participantCount(), 1u);
}

TEST_F(QueriesTest, ARecordWithANonNumericExternalMovieIdStillStops)
{
    initSelf(1);
    signaling::Connection connection;
    connection.stamp = 1700000000000000000;
    connection.conversation.id = "conv-1";
    connection.conversation.participants = std::vector{participant(1)};
    signaling::ConversationRecordInfo record;
    record.recordMovieId = 31;
    record.recordExternalMovieId = "not-a-number";
    record.recordStartTime = 1700000000000;
    connection.conversation.recordInfo = record;
    EXPECT_NO_THROW(state.update(connection));
    EXPECT_TRUE(state.isRecordActive(0));

    connection.conversation.recordInfo.reset();
    EXPECT_NO_THROW(state.update(connection));
    EXPECT_TRUE(logs.contains("Received record with invalid recordExternalMovieId 'not-a-number'"));
    EXPECT_EQ(lastOf<events::RecordStopped>().movieId, 31);
    EXPECT_FALSE(state.isRecordActive(0));
    EXPECT_EQ(state.getRecordElapsedMs(), 0);
}

} // namespace
} // namespace state_test

#pragma once

// The calls core's model of the one conversation a call session takes part in: its participants
// (the local one included) with their records, roles, media permissions and rooms, the session
// rooms, shared movies, recordings and speech recognition, options, features and the waiting hall.
//
// The session engine hands every signaling notification, command response and data-channel message
// that concerns the conversation to one `update` overload; each change leaves as one calls core
// event, published while the caller still holds the lock. The state asks the server and the media
// transport through its owner, the SDK state.
//
// No lock of its own: the SDK state's reader-writer lock guards every call (exclusive for changes
// and for the owner's response callbacks, shared for queries). The lock is not recursive, so
// nothing here, in the participant records or in the stalled monitor takes it.
//
// Input from the server is never trusted: unknown participants, rooms and movies are logged
// ("Received {} for non-existing {}") and dropped, and the state stays as it was.

#include "core/events/calls_event_dispatcher.h"
#include "core/metrics/metrics_manager.h"
#include "core/signaling/command_types.h"
#include "core/signaling/commands.h"
#include "core/signaling/notifications.h"
#include "core/signaling/responses.h"
#include "core/state/conversation_state_owner.h"
#include "core/state/key_factory.h"
#include "core/state/network_score.h"
#include "core/state/participant_data.h"
#include "core/state/stalled_participants_monitor.h"
#include "core/transport/binary_messages.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace calls {

using ConversationStateOwnerBase =
    ConversationStateOwner<signaling::CommandCallbacks, signaling::GetWaitingHallCommand, signaling::GetParticipantListChunk,
                           signaling::GetRoomsCommand, signaling::ChangeMediaSettingsCommand,
                           signaling::ChangeParticipantStateCommand, signaling::GetParticipants>;

// A session room; room 0, the main conversation, has none.
struct RoomContext {
    std::string name;
    // The backend's "timeoutMs" on the local clock.
    std::optional<std::int64_t> deadline;
    std::unordered_set<ParticipantKeyInternal> participants;
    std::optional<signaling::ConversationRecordInfo> recordInfo;
    std::optional<std::int64_t> recordStartTime;
    std::optional<signaling::AsrInfo> asrInfo;
    signaling::MuteStates muteStates;
    bool active = false;
};

// A shared movie. An entry without share info is a placeholder for state that came first.
struct MovieEntry {
    VideoStreamKeyCommon commonKey;
    std::optional<std::string> textId;
    std::optional<signaling::SharedMovieInfo> info;
    std::optional<double> gain;
    std::optional<bool> pause;
    std::optional<std::int32_t> offset;
    std::optional<bool> mute;
    std::optional<RoomId> roomId;
};

class ConversationState {
public:
    using Owner = ConversationStateOwnerBase;
    using ParticipantMap = std::unordered_map<ParticipantKeyInternal, ParticipantData>;
    using KeySet = std::unordered_set<ParticipantKeyInternal>;
    using RoomIdSet = std::unordered_set<RoomId>;
    using FeaturesPerRole = std::map<signaling::Feature, std::vector<signaling::Participant::Role>>;

    struct SelfParticipantUpdateResult {
        std::array<bool, 5> disabled{};
        std::shared_ptr<events::ParticipantUpdated> event;
    };

    ConversationState(Owner& owner, EventDispatcher& dispatcher, metrics::Manager& metrics);
    ConversationState(const ConversationState&) = delete;
    ConversationState& operator=(const ConversationState&) = delete;

    void init(const std::string& conversationId, const ParticipantKeyInternal& selfKey, std::int64_t peerId,
              const std::optional<signaling::ExternalId>& selfExternalId, bool microphone, bool camera, bool screencast,
              bool fastScreencast);

    // Throws std::out_of_range while the local participant is not in the table.
    ParticipantData& getSelfData();
    const ParticipantData& getSelfData() const;
    static ParticipantKeyInternal getKey(const signaling::Participant& participant) { return internalKeyOf(participant); }

    std::pair<ParticipantMap::iterator, bool> storeParticipant(const ParticipantKeyInternal& key,
                                                               const std::optional<signaling::ExternalId>& externalId,
                                                               ParticipantData&& record);
    void addParticipant(signaling::Participant participant, KeySet* changedKeys);
    void addParticipant(signaling::Participant participant, bool publish);
    void addParticipants(const std::vector<signaling::Participant>& list, KeySet& changedKeys);

    // Options.
    void setOption(signaling::ConversationOption option, bool enabled);
    void setOptions(const std::vector<signaling::ConversationOption>& options, bool force);

    // Shared lookups; each logs what it cannot find under the message name `what`.
    std::optional<ParticipantKeyInternal> checkParticipantExists(const ParticipantKeyInternal& key, std::string_view what) const;
    ParticipantData* findExistingParticipant(const ParticipantKeyInternal& key, std::string_view what);
    std::optional<ParticipantKeyInternal> parseExistingParticipantKey(std::string_view keyText, std::string_view what) const;
    ParticipantData* findParticipantByWireId(std::string_view keyText, std::string_view what);

    // Participant events.
    std::unique_ptr<events::ParticipantUpdateBatch> makeAllParticipantsBatch() const;
    void publishAllParticipants();
    void requestParticipantUpdates();
    void publishParticipantUpdates(const KeySet& keys);
    void publishParticipantUpdated(const ParticipantData& participant);

    // Notifications.
    void update(const signaling::Connection& message);
    void update(const signaling::PromoteParticipant& message);
    void update(const signaling::ParticipantAdded& message);
    void update(const signaling::OptionsChanged& message);
    void update(const signaling::ParticipantJoined& message);
    void update(const signaling::AcceptedCall& message);
    void update(const signaling::Hungup& message);
    void update(const signaling::MediaSettingsChanged& message);
    void update(const signaling::ParticipantStateChanged& message);
    void update(const signaling::ChatRoomUpdated& message);
    void update(const signaling::MuteParticipant& message);
    void update(const signaling::ForceMediaSettingsChange& message);
    void update(const signaling::SessionStateChanged& message);
    void update(const signaling::StalledActivity& message);
    void update(const signaling::RoomUpdated& message);
    void update(const signaling::RoomsUpdated& message);
    void update(const signaling::RoomParticipantsUpdated& message);
    void update(const signaling::MovieShareStarted& message);
    void update(const signaling::MovieShareStopped& message);
    void update(const signaling::RecordStopped& message);
    void update(const signaling::ASRStarted& message);
    void update(const signaling::ASRStopped& message);
    void update(const signaling::PinParticipant& message);
    void update(const signaling::DecorativeParticipantIdChanged& message);
    void update(const signaling::RolesChanged& message);
    void update(const signaling::ParticipantsStateChanged& message);
    void update(const signaling::HoldNotification& message);
    void update(const signaling::TopologyChanged& message);
    void update(const signaling::FeatureSetChanged& message);
    void update(const signaling::FeaturesPerRoleChanged& message);

    // Data-channel updates: compact ids, speakers, audio activity, stalls and network status. The
    // two speaker overloads only read and publish: the engine calls them under the shared lock.
    std::optional<ParticipantKeyInternal> translateCompactId(std::int32_t compactId, std::string_view what) const;
    void update(const transport::IDMappings& message);
    void update(const signaling::SpeakerChanged& message) const;
    void update(const transport::SpeakerChanged& message) const;
    void update(const transport::NetworkStatus& message);
    void update(const signaling::CustomData& message);
    void update(const events::ParticipantNetworkStatus& event);
    void updateDirectNetworkScore();
    void setNetworkStatus(ParticipantData& participant, NetworkStatus status);
    void update(const transport::AudioActivity& message);
    void update(const signaling::AudioActivity& message);
    void update(const events::ParticipantAudioActivity& event);
    void update(const transport::StalledActivity& message);

    // Chat messages and reactions. A message from an unknown sender waits for the server's answer
    // about the sender; the reactions overload only reads (shared lock).
    void update(const signaling::ChatMessage& message);
    void update(const signaling::FeedbackReceived& message) const;
    void onSenderResolved(const ParticipantKeyInternal& key, const std::string& text, bool direct,
                          const signaling::GetParticipantsResponse& response);

    // Loading the conversation record; without a caller's set the load publishes its changes.
    template <class Message>
    void updateConversation(const Message& message, KeySet* changedKeys);
    void applyRoomParticipants(RoomId roomId, const std::vector<signaling::Participant>& participants, RoomIdSet& createdRooms,
                               KeySet& changedKeys, bool isAssignment, bool dontKeepOffline, RoomId expectedRoom);
    MovieEntry* findOrStashMovie(const VideoStreamKeyInternal& key, std::string_view what, bool stash);

    // Participants joining and leaving.
    void addCalledParticipant(const ParticipantKeyInternal& key, const std::optional<signaling::ExternalId>& externalId,
                              signaling::ParticipantCallState state);
    void removeParticipant(const ParticipantKeyInternal& key, signaling::HangupReason reason);
    ParticipantMap::iterator eraseParticipant(ParticipantMap::iterator it, signaling::HangupReason reason);
    void setParticipantRoles(const std::vector<signaling::Participant::Role>& roles, bool revoke,
                             const ParticipantKeyInternal& key);

    // The waiting hall.
    void setChatRoomTotal(std::int32_t count);
    void requestChatRoom();
    void requestAllWaitingParticipants();
    void applyChatRoomParticipants(const std::vector<signaling::ChatRoomAttendee>& list, std::string_view title,
                                   std::int32_t totalCount, bool partial);
    void applyChatRoom(const signaling::ChatRoom& chatRoom, std::string_view title);
    void applyParticipantsResponse(const signaling::GetWaitingHallCommand& command,
                                   const signaling::GetWaitingHallResponse& response);

    // Media permissions.
    bool isMediaAllowed(const ParticipantData& participant, signaling::MediaOption option) const;
    void updateConversationMuteStates(const signaling::MuteStates& muteStates, bool force);
    std::shared_ptr<events::MediaDisabled> makeSelfMediaDisabled(const std::array<bool, 5>& disabled);
    signaling::MuteStates& getRoomMuteStates(RoomId roomId);
    const signaling::MuteStates& getRoomMuteStates(RoomId roomId) const;
    RoomId getParticipantRoomId(const ParticipantKeyInternal& key) const;
    // The room's mute states while the participant is in a known room, else the conversation's.
    const signaling::MuteStates& conversationMuteStatesOf(const ParticipantData& participant) const;

    // The local participant and its media.
    SelfParticipantUpdateResult updateSelfParticipant(const signaling::Participant& participant, bool onlyPermanentMuteBlocks);
    void applySelfParticipantUpdateResult(SelfParticipantUpdateResult result);
    std::array<bool, 5> adjustMediaSettings(bool onlyPermanentMuteBlocks, const signaling::MediaSettings* overrides);
    std::array<bool, 5> adjustMediaSettings(bool lenientForAll, const std::vector<signaling::MediaOption>& options);
    void resyncSelfMuteState();
    bool isSelfMediaAllowed(signaling::MediaOption option);
    bool isMicrophoneAllowed() { return isSelfMediaAllowed(signaling::MediaOption::AUDIO); }
    bool isCameraAllowed() { return isSelfMediaAllowed(signaling::MediaOption::VIDEO); }
    bool isScreencastAllowed() { return isSelfMediaAllowed(signaling::MediaOption::SCREEN_SHARING); }
    bool isMovieSharingAllowed() { return isSelfMediaAllowed(signaling::MediaOption::MOVIE_SHARING); }
    bool isAudiocastAllowed() { return isSelfMediaAllowed(signaling::MediaOption::AUDIO_SHARING); }
    bool isVideoAllowed(bool screencast) { return screencast ? isScreencastAllowed() : isCameraAllowed(); }
    void setLocalMicrophone(bool enable);
    void setRequestedMedia(std::optional<bool> screencast, std::optional<bool> fastScreencast, std::optional<bool> audiocast,
                           std::optional<bool> camera);
    void onMicrophoneApplied(bool enabled);
    void onVideoApplied(bool on);
    void onScreenSharingApplied(bool on, bool fast);
    void sendMediaSettings(bool notify);
    void applyLocalMediaToTransport();
    void updateSelfConnectionQuality();
    void setSignalingLinkState(const events::SignalingConnection& state);
    void setServerTransportReconnect(const events::ServerTransportReconnect& event);
    void setDirectTransportReconnect(const events::DirectTransportReconnect& event);

    // Participant state.
    void setPinned(const ParticipantKeyInternal& key, bool unpin, bool external, RoomId roomId);
    void sendSelfParticipantState();
    void setHandRaised(bool raised);
    void setDrawingAttention(bool drawing);
    void setOnHold(bool onHold);

    // Rooms.
    void updateRoom(const signaling::SessionRoom& room, RoomIdSet& updated, RoomIdSet& activated, RoomIdSet& deactivated,
                    KeySet& changed);
    void updateRooms(const std::vector<signaling::SessionRoom>& rooms, RoomIdSet& updated, RoomIdSet& activated,
                     RoomIdSet& deactivated, KeySet& changed);
    void applyRooms(const std::vector<signaling::SessionRoom>& rooms, std::optional<std::int64_t> stamp, KeySet& changed,
                    std::string_view title);
    void getRooms();
    void getRoomParticipants(RoomId roomId);
    void activateRoom(RoomId roomId, RoomIdSet& activated);
    void deactivateRoom(RoomId roomId, RoomIdSet& deactivated, KeySet& changed);
    RoomIdSet removeAllRooms(KeySet& changed);
    void removeRoomById(RoomId roomId, RoomIdSet& removed, KeySet& changed);
    void addParticipantToRoom(RoomId roomId, RoomContext*& cached, const ParticipantKeyInternal& key, RoomIdSet& created,
                              KeySet& changed, bool isAssignment, bool dontKeepOffline, RoomId expectedRoom);
    void assignParticipantsByIds(RoomId roomId, const std::vector<std::string>& ids, RoomIdSet& created, KeySet& changed,
                                 bool isAssignment, bool dontKeepOffline, RoomId expectedRoom);

    // Movies, records and speech recognition.
    void addMovie(const VideoStreamKeyInternal& key, const std::optional<std::string>& textId, signaling::SharedMovieInfo info,
                  std::optional<RoomId> roomId);
    void removeMovie(const VideoStreamKeyInternal& key);
    void applyMovieShareInfo(signaling::SharedMovieInfo info, std::optional<RoomId> roomId, bool emit);
    void applyRecordStarted(const signaling::RecordStarted& message);
    void setPendingRecordStart(RoomId roomId, const signaling::RecordStarted& message);
    void confirmRecordStart(RoomId roomId, const signaling::RecordStarted& message);
    void setRealtimeAsrActive(bool active);

    // Features.
    void updateFeatureSet(const std::vector<signaling::Feature>& features);
    void updateFeaturesPerRole(const FeaturesPerRole& featuresPerRole, bool force);

    // Key translation; an unknown key gives the empty key.
    ParticipantKeyCommon toCommonKey(const ParticipantKeyInternal& key) const;
    VideoStreamKeyCommon toCommonKey(const VideoStreamKeyInternal& key) const;
    AudioStreamKeyCommon toCommonKey(const AudioStreamKeyInternal& key) const;
    ParticipantKeyInternal toInternalKey(const ParticipantKeyCommon& key) const;
    MovieKeyInternal toInternalKey(const MovieKeyCommon& key) const;
    VideoStreamKeyInternal toInternalKey(const VideoStreamKeyCommon& key) const;
    AudioStreamKeyInternal toInternalKey(const AudioStreamKeyCommon& key) const;
    std::set<std::string> getSelfMediaSources() const;

    // Queries of the session engine. None publishes; the engine holds the lock.
    struct RolesSummary {
        bool admin = false;
        bool creator = false;
        friend bool operator==(const RolesSummary&, const RolesSummary&) = default;
    };
    struct TransportParams {
        signaling::Topology topology = signaling::Topology::UNKNOWN;
        ParticipantKeyInternal selfKey;
        std::string conversationId;
    };
    struct StatisticsIdentity {
        std::string conversation;
        std::string participant;
        signaling::Topology topology = signaling::Topology::UNKNOWN;
    };
    bool isRecordActive(RoomId roomId) const;
    std::int64_t getRecordElapsedMs() const;
    // The ones below that read the self record throw std::out_of_range without one.
    bool isSelfRestricted() const;
    // Held by the user, or in a DIRECT call by another participant; never while waiting.
    bool isHeld() const;
    bool isOnHold() const { return m_onHold; }
    std::optional<RolesSummary> getParticipantRoles(const ParticipantKeyInternal& key) const;
    void clearCompactIds();
    std::unique_ptr<CallStatData> takeCallStatData();
    void setCallStatData(std::unique_ptr<CallStatData> stats);
    // Whether a decoded frame or an audio level of the participant may reach the application.
    bool hasVideo(const ParticipantKeyInternal& key) const;
    bool hasScreenSharing(const ParticipantKeyInternal& key) const;
    bool hasMovie(const ParticipantKeyInternal& key, std::int64_t movieId) const;
    bool isTalking(const ParticipantKeyInternal& key) const;
    TransportParams getTransportParams() const;
    StatisticsIdentity getStatisticsIdentity() const;
    // The session engine's names for three of them.
    TransportParams getTransportStartData() const { return getTransportParams(); }
    bool isSelfInWaitingHall() const { return isSelfRestricted(); }
    bool isCallOnHold() const { return isHeld(); }
    // Set once a "connection" record is applied, cleared when the signaling link is lost.
    bool isConnectionConfirmed() const { return m_connectedQualityPending; }
    // Publishes RecordStarted for the conversation's running record, nothing without one.
    void requestRecordUpdates();

    const std::string& conversationId() const { return m_conversationId; }
    const std::string& generatedId() const { return m_generatedId; }
    const ParticipantKeyInternal& selfKey() const { return m_selfKey; }
    bool isConnected() const { return m_connected; }
    const ParticipantMap& participants() const { return m_participants; }
    std::size_t participantCount() const { return m_participants.size(); }
    const ParticipantData* findParticipant(const ParticipantKeyInternal& key) const;
    const std::unordered_set<signaling::ConversationOption>& options() const { return m_options; }
    const signaling::MuteStates& muteStates() const { return m_muteStates; }
    const std::vector<signaling::Feature>& features() const { return m_features; }
    const FeaturesPerRole& featuresPerRole() const { return m_featuresPerRole; }
    signaling::Topology topology() const { return m_topology; }
    std::int64_t clockDifferenceMs() const { return m_clockDifferenceMs; }
    const std::unordered_map<RoomId, RoomContext>& rooms() const { return m_rooms; }
    const std::unordered_map<VideoStreamKeyInternal, MovieEntry>& movies() const { return m_movies; }
    const std::unordered_map<ParticipantKeyInternal, RoomId>& offlineRoomAssignments() const { return m_offlineRoomAssignments; }
    const std::optional<ParticipantKeyInternal>& pinnedParticipant() const { return m_pinnedParticipant; }
    const std::optional<signaling::ConversationRecordInfo>& recordInfo() const { return m_recordInfo; }
    const std::optional<signaling::AsrInfo>& asrInfo() const { return m_asrInfo; }
    std::int32_t chatRoomTotal() const { return m_chatRoomTotal; }
    const KeySet& chatRoomKeys() const { return m_chatRoomKeys; }
    const StalledParticipantsMonitor& stalledMonitor() const { return m_stalledMonitor; }
    // Entry of the engine's one-second timer after ParticipantUnstalled.
    void onReconnectTimer(const ParticipantKeyInternal& key) { m_stalledMonitor.onReconnectTimerFired(key); }

    // The local user's media requests, in media option order, then fast screencast.
    struct LocalMedia {
        std::array<bool, 5> requested{};
        bool fastScreencast = false;
        HandAndAttention switches;
    };
    struct AppliedMedia {
        bool microphone = false;
        bool camera = false;
        bool screencast = false;
        bool fastScreencast = false;
    };
    const LocalMedia& localMedia() const { return m_localMedia; }
    const AppliedMedia& appliedMedia() const { return m_appliedMedia; }

private:
    class ParticipantDataOwnerActions final : public ParticipantData::OwnerActions {
    public:
        explicit ParticipantDataOwnerActions(ConversationState& state)
            : m_state(state)
        {
        }
        const KeyFactory& getKeyFactory() const override;
        bool isSelf(const ParticipantData& participant) const override;
        signaling::MediaSettings getSelfMediaState() const override;
        bool isNetworkGood(std::optional<bool> fallback, const NetworkStatus& status) const override;
        bool isMediaAllowed(const ParticipantData& participant, signaling::MediaOption option) const override;

    private:
        ConversationState& m_state;
    };

    class StalledOwnerActions final : public StalledParticipantsMonitor::OwnerActions {
    public:
        explicit StalledOwnerActions(ConversationState& state)
            : m_state(state)
        {
        }
        void onParticipantConnectionChanged(const ParticipantKeyInternal& key, bool connected) override;
        signaling::Topology getEffectiveTopology() const override;
        void onParticipantUnstalled(const ParticipantKeyInternal& key) override;

    private:
        ConversationState& m_state;
    };

    // The local participant's room, role and waiting state before a change.
    struct SelfRoom {
        RoomId roomId = 0;
        bool restricted = false;
        bool privileged = false;
        friend bool operator==(const SelfRoom&, const SelfRoom&) = default;
    };

    template <class Event>
    void publish(std::shared_ptr<Event> event) const
    {
        m_eventDispatcher.publish(std::move(event));
    }
    const KeyFactory& keyFactory() const { return m_owner.getKeyFactory(); }
    void publishOptions();
    void writeLocalMediaToSelf(bool withState);
    LocalMediaSwitches localSwitches() const;
    bool evaluateSelf(signaling::MediaOption option, bool useOneTimeUnmute, bool useRoles, bool onlyPermanentMuteBlocks,
                      bool consume);
    void publishMediaAllowed(const MediaSelection& selection, const ParticipantKeyCommon& initiator, bool requested, bool muteAll,
                             std::optional<RoomId> roomId);
    void publishMediaDisabled(const signaling::MuteStates& states, const ParticipantKeyCommon& initiator, bool muteAll,
                              std::optional<RoomId> roomId);
    void adjustSelfAfterMute(bool unmute, const std::vector<signaling::MediaOption>& options, const signaling::MuteStates& states,
                             const ParticipantKeyCommon& initiator, bool muteAll, std::optional<RoomId> roomId);
    std::optional<SelfRoom> selfRoom() const;
    void dropMoviesOutsideRoom(const std::optional<SelfRoom>& previous);
    std::unordered_map<VideoStreamKeyInternal, MovieEntry>::iterator
    eraseMovie(std::unordered_map<VideoStreamKeyInternal, MovieEntry>::iterator it);
    void storeMovie(const VideoStreamKeyInternal& key, const std::optional<std::string>& textId, MovieEntry entry);
    std::optional<VideoStreamKeyInternal> movieKeyOf(const signaling::SharedMovieInfo& info) const;
    // The stream of a movie that a named participant shares; unknown sharers and sources are logged.
    std::optional<VideoStreamKeyInternal> sharedMovieKey(std::string_view initiatorId, signaling::MovieShareSource source,
                                                         std::int64_t movieId, std::string_view title);
    void publishMovieInfo(const MovieEntry& entry);
    std::pair<std::optional<signaling::ConversationRecordInfo>*, std::optional<std::int64_t>*> getRecordSlots(RoomId roomId,
                                                                                                              bool create);
    std::optional<signaling::AsrInfo>* getAsrSlot(RoomId roomId, bool create);
    RoomContext* createRoomOnDemand(RoomId roomId, const char* what);
    void applyRecordState(RoomId roomId, const std::optional<signaling::ConversationRecordInfo>& record,
                          std::optional<std::int64_t> referenceTime, std::optional<signaling::ConversationRecordInfo>& recordSlot,
                          std::optional<std::int64_t>& startSlot);
    void publishRecordStarted(const signaling::ConversationRecordInfo& record, std::int64_t elapsedMs,
                              std::optional<RoomId> roomId);
    void applyAsrInfo(RoomId roomId, const std::optional<signaling::AsrInfo>& info, std::optional<signaling::AsrInfo>& slot,
                      std::string_view title);
    void publishOfflineAsrStarted(std::optional<RoomId> roomId, const signaling::AsrInfo& info, std::string_view title);
    void activateRoomEntry(RoomId roomId, RoomContext& room, RoomIdSet& activated);
    void deactivateRoomEntry(RoomId roomId, RoomContext& room, RoomIdSet& deactivated, KeySet& changed);
    std::unordered_map<RoomId, RoomContext>::iterator removeRoom(std::unordered_map<RoomId, RoomContext>::iterator it,
                                                                 RoomIdSet& removed, KeySet& changed);
    void publishRoomsUpdated(const RoomIdSet& ids);
    template <class Event>
    void publishRoomIds(const RoomIdSet& ids);
    void applyTopology(signaling::Topology topology);
    template <class Entries, class Translate>
    void applyAudioActivity(const Entries& entries, Translate&& translate);
    void publishSpeaker(const std::optional<ParticipantKeyInternal>& key) const;
    std::optional<ParticipantKeyInternal> connectedRemoteKey() const;

    Owner& m_owner;
    EventDispatcher& m_eventDispatcher;
    metrics::Manager& m_metrics;
    bool m_multipartyReported = false;
    std::string m_conversationId;
    std::string m_generatedId;
    ParticipantKeyInternal m_selfKey;
    std::unordered_map<std::int32_t, VideoStreamKeyInternal> m_compactIds;
    NetworkScoreEstimator m_networkScore;
    std::array<float, 2> m_measuredThresholds{1000.0F, 3.0F};
    std::int32_t m_scoreThreshold = 30;
    bool m_connected = false;
    bool m_connectedQualityPending = false;
    bool m_participantUpdatesPending = false;
    ParticipantMap m_participants;
    std::unordered_map<ParticipantKeyInternal, RoomId> m_offlineRoomAssignments;
    std::unordered_map<ParticipantKeyExternal, ParticipantKeyInternal> m_externalKeys;
    std::unordered_map<ParticipantKeyRurud, ParticipantKeyInternal> m_rurudKeys;
    std::unordered_map<VideoStreamKeyInternal, MovieEntry> m_movies;
    std::unordered_map<std::string, MovieKeyInternal> m_movieIdsByText;
    std::unordered_map<MovieKeyRurud, MovieKeyInternal> m_movieIdsByCompositeId;
    std::unordered_map<RoomId, RoomContext> m_rooms;
    KeySet m_audioActiveKeys;
    std::optional<ParticipantKeyInternal> m_pinnedParticipant;
    StalledOwnerActions m_stalledOwnerActions;
    StalledParticipantsMonitor m_stalledMonitor;
    KeySet m_chatRoomKeys;
    std::vector<signaling::ChatRoomAttendee> m_chatRoomList;
    std::int32_t m_chatRoomTotal = 0;
    bool m_allWaitingRequested = false;
    std::unordered_set<signaling::ConversationOption> m_options;
    signaling::MuteStates m_muteStates;
    std::vector<signaling::Feature> m_features;
    FeaturesPerRole m_featuresPerRole;
    signaling::Topology m_topology = signaling::Topology::UNKNOWN;
    LocalMedia m_localMedia;
    std::optional<signaling::ConversationRecordInfo> m_recordInfo;
    std::optional<std::int64_t> m_recordStartTime;
    std::int64_t m_clockDifferenceMs = 0;
    std::optional<signaling::AsrInfo> m_asrInfo;
    bool m_realtimeAsrActive = false;
    events::SignalingConnection m_signalingLinkState;
    std::variant<std::monostate, bool, events::DirectTransportReconnect> m_transportReconnectState;
    std::unique_ptr<CallStatData> m_callStatData;
    AppliedMedia m_appliedMedia;
    std::unordered_map<RoomId, signaling::RecordStarted> m_records;
    ParticipantDataOwnerActions m_participantDataOwnerActions;
    bool m_onHold = false;
};

// The media option a MOVIE or STREAM stream type belongs to: none for the others.
std::optional<VideoStreamType> streamTypeOf(signaling::MovieShareSource source);

} // namespace calls

#pragma once

// The conversation state's record of one participant: the wire record as last received (or built
// locally) and what the calls core learns by itself about the participant. What a record needs to
// know about the conversation it asks through its owner actions.

#include "core/events/sdk_events.h"
#include "core/signaling/records.h"
#include "core/state/key_factory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

namespace calls {

// A network status: a score (1..100) or the four measured figures.
struct NetworkStatus {
    std::variant<std::int32_t, std::array<float, 4>> value{std::int32_t{100}};

    const std::int32_t* score() const { return std::get_if<std::int32_t>(&value); }
    const std::array<float, 4>* measured() const { return std::get_if<std::array<float, 4>>(&value); }
};

// What the calls core knows of a participant beside its wire record.
struct ParticipantLocalStatus {
    NetworkStatus network;
    // 0 stalled (no signaling link for the local participant), 1 poor network, 2 good.
    std::uint8_t connectionQuality = 2;
    bool audioActive = false;
};

// The room a participant is assigned to and whether it is present there. The id is kept while the
// flag is clear; 0 is the main conversation, -1 marks a participant taken out of its room.
struct RoomAssignment {
    RoomId id = 0;
    bool inRoom = false;
};

// Per-room replacements of the participant's own mute states and unmute options.
struct ParticipantRoomSettings {
    std::optional<signaling::MuteStates> muteStates;
    std::optional<std::vector<signaling::MediaOption>> unmuteOptions;
};

// Two optional switches of the participant state map: "hand" and "drat".
struct HandAndAttention {
    std::optional<bool> handRaised;
    std::optional<bool> drawingAttention;
};

class ParticipantData {
public:
    class OwnerActions {
    public:
        virtual ~OwnerActions() = default;
        virtual const KeyFactory& getKeyFactory() const = 0;
        virtual bool isSelf(const ParticipantData& participant) const = 0;
        virtual signaling::MediaSettings getSelfMediaState() const = 0;
        virtual bool isNetworkGood(std::optional<bool> fallback, const NetworkStatus& status) const = 0;
        virtual bool isMediaAllowed(const ParticipantData& participant, signaling::MediaOption option) const = 0;
    };

    // A participant known by key only: no media on, both bit rates 0.
    ParticipantData(OwnerActions& owner, const ParticipantKeyInternal& key,
                    const std::optional<signaling::ExternalId>& externalId, std::optional<std::int64_t> peerId);
    ParticipantData(OwnerActions& owner, signaling::Participant participant, ParticipantLocalStatus status);

    ParticipantKeyInternal key() const { return internalKeyOf(m_participant); }
    OwnerActions& ownerActions() const { return *m_ownerActions; }

    signaling::Participant& participant() { return m_participant; }
    const signaling::Participant& participant() const { return m_participant; }
    ParticipantLocalStatus& status() { return m_status; }
    const ParticipantLocalStatus& status() const { return m_status; }
    RoomAssignment& roomAssignment() { return m_roomId; }
    const RoomAssignment& roomAssignment() const { return m_roomId; }
    std::unordered_map<RoomId, ParticipantRoomSettings>& roomSettings() { return m_roomSettings; }
    const std::unordered_map<RoomId, ParticipantRoomSettings>& roomSettings() const { return m_roomSettings; }

    // The participant's room's values while it is in a room that has its own, else the record's.
    const std::optional<signaling::MuteStates>& getMuteStates() const;
    const std::optional<std::vector<signaling::MediaOption>>& getUnmuteOptions() const;
    std::optional<std::vector<signaling::MediaOption>>& getUnmuteOptions();

    bool isRestricted() const { return m_participant.restricted.value_or(false); }
    bool hasRole(signaling::Participant::Role role) const;
    bool isPrivileged() const
    {
        return hasRole(signaling::Participant::Role::CREATOR) || hasRole(signaling::Participant::Role::ADMIN);
    }

    // Keeps the record's own room data and takes everything else from `other`.
    void takeOver(ParticipantData&& other);

    void copyToEvent(events::ParticipantUpdated& event) const;
    std::shared_ptr<events::ParticipantUpdated> makeParticipantUpdated() const;
    events::ParticipantUpdated makeParticipantUpdatedValue() const;

private:
    signaling::Participant m_participant;
    ParticipantLocalStatus m_status;
    RoomAssignment m_roomId;
    std::unordered_map<RoomId, ParticipantRoomSettings> m_roomSettings;
    OwnerActions* m_ownerActions;
    const KeyFactory* m_keyFactory;
};

// Media switches written into a media settings record, each marked present.
struct LocalMediaSwitches {
    bool microphone = false;
    bool camera = false;
    bool screencast = false;
    bool fastScreencast = false;
    bool audiocast = false;
};
void writeMediaSwitches(signaling::MediaSettings& settings, const LocalMediaSwitches& media);

// "hand" and "drat" written as "1"/"0" where a switch is present; the map is made present.
void writeHandAndAttention(std::optional<signaling::ParticipantStateInfo>& state, const HandAndAttention& switches);
// A switch becomes true when the map holds "1"; a present one becomes false otherwise.
void readHandAndAttention(const std::optional<signaling::ParticipantStateInfo>& state, HandAndAttention& switches);

// The slot of a medium, or a placeholder (reported for UNKNOWN) that nothing else reads.
std::optional<signaling::MuteState>& getMuteState(signaling::MuteStates& states, signaling::MediaOption option);
const std::optional<signaling::MuteState>& getMuteState(const signaling::MuteStates& states, signaling::MediaOption option);
bool& getMediaFlag(MediaSelection& selection, signaling::MediaOption option);
MediaSelection toMediaSelection(const std::vector<signaling::MediaOption>& options);
signaling::MuteStates selectMuteStates(const signaling::MuteStates& source, const std::vector<signaling::MediaOption>& options);
MuteStates toEventMuteStates(const signaling::MuteStates& states);
std::string_view toDescription(signaling::MediaOption option);

inline constexpr std::array<signaling::MediaOption, 5> kMediaOptions{
    signaling::MediaOption::AUDIO, signaling::MediaOption::VIDEO, signaling::MediaOption::SCREEN_SHARING,
    signaling::MediaOption::MOVIE_SHARING, signaling::MediaOption::AUDIO_SHARING};

} // namespace calls

#include "core/state/participant_data.h"

#include "foundation/assert.h"

#include <algorithm>
#include <utility>

namespace calls {

namespace {

using signaling::MediaOption;

bool flag(const std::optional<bool>& value) { return value.value_or(false); }

bool holdsOne(const signaling::ParticipantStateInfo& state, const char* key)
{
    const auto it = state.state.find(key);
    return it != state.state.end() && it->second == "1";
}

} // namespace

ParticipantData::ParticipantData(OwnerActions& owner, const ParticipantKeyInternal& key,
                                 const std::optional<signaling::ExternalId>& externalId, std::optional<std::int64_t> peerId)
    : m_ownerActions(&owner)
    , m_keyFactory(&owner.getKeyFactory())
{
    m_participant.id = key.id;
    m_participant.idType = key.type;
    if (key.deviceIdx != 0)
        m_participant.deviceIdx = key.deviceIdx;
    m_participant.externalId = externalId;
    if (peerId)
        m_participant.peerId = signaling::PeerId{peerId, std::nullopt};
    auto& media = m_participant.mediaSettings;
    media.isAudioEnabled = false;
    media.isVideoEnabled = false;
    media.isScreenSharingEnabled = false;
    media.isFastScreenSharingEnabled = false;
    media.audioBitrateBps = 0;
    media.videoBitrateBps = 0;
}

ParticipantData::ParticipantData(OwnerActions& owner, signaling::Participant participant, ParticipantLocalStatus status)
    : m_participant(std::move(participant))
    , m_status(status)
    , m_ownerActions(&owner)
    , m_keyFactory(&owner.getKeyFactory())
{
}

const std::optional<signaling::MuteStates>& ParticipantData::getMuteStates() const
{
    if (m_roomId.inRoom && m_roomId.id != 0) {
        if (const auto it = m_roomSettings.find(m_roomId.id); it != m_roomSettings.end())
            return it->second.muteStates;
    }
    return m_participant.muteStates;
}

const std::optional<std::vector<signaling::MediaOption>>& ParticipantData::getUnmuteOptions() const
{
    return const_cast<ParticipantData&>(*this).getUnmuteOptions();
}

std::optional<std::vector<signaling::MediaOption>>& ParticipantData::getUnmuteOptions()
{
    if (m_roomId.inRoom && m_roomId.id != 0) {
        if (const auto it = m_roomSettings.find(m_roomId.id); it != m_roomSettings.end())
            return it->second.unmuteOptions;
    }
    return m_participant.unmuteOptions;
}

bool ParticipantData::hasRole(signaling::Participant::Role role) const
{
    return m_participant.roles &&
        std::find(m_participant.roles->begin(), m_participant.roles->end(), role) != m_participant.roles->end();
}

void ParticipantData::takeOver(ParticipantData&& other)
{
    m_participant = std::move(other.m_participant);
    m_status = other.m_status;
    m_ownerActions = other.m_ownerActions;
    m_keyFactory = other.m_keyFactory;
}

void ParticipantData::copyToEvent(events::ParticipantUpdated& event) const
{
    if (!m_keyFactory) {
        CALLS_ASSERT_MSG(m_keyFactory, "No keyFactory in ParticipantData");
        return;
    }
    const auto& factory = *m_keyFactory;
    event.key = factory.getParticipantKey(m_participant);

    const bool self = m_ownerActions->isSelf(*this);
    const signaling::MediaSettings media = self ? m_ownerActions->getSelfMediaState() : m_participant.mediaSettings;
    event.audioEnabled = flag(media.isAudioEnabled);
    event.videoEnabled = flag(media.isVideoEnabled);
    event.screenSharingEnabled = flag(media.isScreenSharingEnabled);
    event.audioSharingEnabled = flag(media.isAudioSharingEnabled);

    if (m_participant.decorativeUserId && m_participant.decorativeExternalUserId) {
        const ParticipantKeyExternal decorative(m_participant.decorativeExternalUserId->id,
                                                m_participant.decorativeExternalUserId->type,
                                                m_participant.deviceIdx.value_or(0));
        switch (factory.kind()) {
        case KeyFactory::KeyKind::Internal:
            event.decorativeKey = parseParticipantKeyInternal(*m_participant.decorativeUserId).value_or(ParticipantKeyInternal{});
            break;
        case KeyFactory::KeyKind::External:
            event.decorativeKey = decorative;
            break;
        case KeyFactory::KeyKind::Rurud:
            event.decorativeKey = parseParticipantIdText(decorative);
            break;
        default:
            event.decorativeKey = ParticipantKeyCommon{};
            break;
        }
    }

    if (m_participant.movieShareInfos) {
        // Sorted by source first, so that equal participant states compare equal.
        std::vector<std::pair<signaling::MovieShareSource, std::size_t>> order;
        std::vector<MovieKeyCommon> keys;
        keys.reserve(m_participant.movieShareInfos->size());
        for (const auto& info : *m_participant.movieShareInfos) {
            order.emplace_back(info.source, keys.size());
            keys.push_back(factory.getMovieKey(info.movieId, info.externalMovieId));
        }
        std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first < b.first;
            const auto& ka = keys[a.second];
            const auto& kb = keys[b.second];
            if (ka.index() != kb.index())
                return ka.index() < kb.index();
            return toString(ka) < toString(kb);
        });
        event.movieKeys.reserve(event.movieKeys.size() + keys.size());
        for (const auto& [source, index] : order)
            event.movieKeys.push_back(std::move(keys[index]));
    }

    if (m_participant.participantState) {
        const auto& state = m_participant.participantState->state;
        if (const auto it = state.find("hand"); it != state.end())
            event.handUp = it->second == "1";
        if (const auto it = state.find("drat"); it != state.end())
            event.drawingAttention = it->second == "1";
    }

    event.talking = m_status.audioActive && event.audioEnabled;
    event.networkQuality = m_status.connectionQuality;
    event.state = static_cast<std::uint8_t>(m_participant.state);
    if (m_participant.roles) {
        event.rolesKnown = true;
        event.isAdmin = hasRole(signaling::Participant::Role::ADMIN);
        event.isCreator = hasRole(signaling::Participant::Role::CREATOR);
    } else {
        event.rolesKnown = false;
        event.isAdmin = false;
        event.isCreator = false;
    }
    event.networkOk = m_ownerActions->isNetworkGood(true, m_status.network);
    event.restricted = flag(m_participant.restricted);
    event.onHold = flag(m_participant.onHold);
    if (const auto& mutes = getMuteStates())
        event.muteStates = toEventMuteStates(*mutes);
    if (const auto& unmute = getUnmuteOptions())
        event.unmuteOptions = toMediaSelection(*unmute);
    for (const auto option : kMediaOptions)
        getMediaFlag(event.allowedMedia, option) = m_ownerActions->isMediaAllowed(*this, option);
    event.roomIdSet = m_roomId.inRoom;
    event.roomId = m_roomId.inRoom ? m_roomId.id : 0;
}

std::shared_ptr<events::ParticipantUpdated> ParticipantData::makeParticipantUpdated() const
{
    auto event = std::make_shared<events::ParticipantUpdated>();
    copyToEvent(*event);
    return event;
}

events::ParticipantUpdated ParticipantData::makeParticipantUpdatedValue() const
{
    events::ParticipantUpdated event;
    copyToEvent(event);
    return event;
}

void writeMediaSwitches(signaling::MediaSettings& settings, const LocalMediaSwitches& media)
{
    settings.isAudioEnabled = media.microphone;
    settings.isVideoEnabled = media.camera;
    settings.isScreenSharingEnabled = media.screencast;
    settings.isFastScreenSharingEnabled = media.fastScreencast;
    settings.isAudioSharingEnabled = media.audiocast;
}

void writeHandAndAttention(std::optional<signaling::ParticipantStateInfo>& state, const HandAndAttention& switches)
{
    if (!state)
        state.emplace();
    if (switches.handRaised)
        state->state["hand"] = *switches.handRaised ? "1" : "0";
    if (switches.drawingAttention)
        state->state["drat"] = *switches.drawingAttention ? "1" : "0";
}

void readHandAndAttention(const std::optional<signaling::ParticipantStateInfo>& state, HandAndAttention& switches)
{
    const auto read = [&](std::optional<bool>& value, const char* key) {
        if (state && holdsOne(*state, key))
            value = true;
        else if (value)
            value = false;
    };
    read(switches.handRaised, "hand");
    read(switches.drawingAttention, "drat");
}

namespace {

const char* const kUnknownOption = "UNKNOWN enum value must not be used as an argument to any client function";

template <class States,
          class Slot = std::conditional_t<std::is_const_v<States>, const std::optional<signaling::MuteState>,
                                          std::optional<signaling::MuteState>>>
Slot& muteSlot(States& states, MediaOption option, std::optional<signaling::MuteState>& placeholder)
{
    switch (option) {
    case MediaOption::AUDIO:
        return states.AUDIO;
    case MediaOption::VIDEO:
        return states.VIDEO;
    case MediaOption::SCREEN_SHARING:
        return states.SCREEN_SHARING;
    case MediaOption::MOVIE_SHARING:
        return states.MOVIE_SHARING;
    case MediaOption::AUDIO_SHARING:
        return states.AUDIO_SHARING;
    case MediaOption::UNKNOWN:
        CALLS_ASSERT_MSG(false, kUnknownOption);
        break;
    }
    placeholder.reset();
    return placeholder;
}

} // namespace

std::optional<signaling::MuteState>& getMuteState(signaling::MuteStates& states, MediaOption option)
{
    thread_local std::optional<signaling::MuteState> placeholder;
    return muteSlot(states, option, placeholder);
}

const std::optional<signaling::MuteState>& getMuteState(const signaling::MuteStates& states, MediaOption option)
{
    thread_local std::optional<signaling::MuteState> placeholder;
    return muteSlot(states, option, placeholder);
}

bool& getMediaFlag(MediaSelection& selection, MediaOption option)
{
    thread_local bool placeholder = false;
    switch (option) {
    case MediaOption::AUDIO:
        return selection.AUDIO;
    case MediaOption::VIDEO:
        return selection.VIDEO;
    case MediaOption::SCREEN_SHARING:
        return selection.SCREEN_SHARING;
    case MediaOption::MOVIE_SHARING:
        return selection.MOVIE_SHARING;
    case MediaOption::AUDIO_SHARING:
        return selection.AUDIO_SHARING;
    case MediaOption::UNKNOWN:
        CALLS_ASSERT_MSG(false, kUnknownOption);
        break;
    }
    placeholder = false;
    return placeholder;
}

MediaSelection toMediaSelection(const std::vector<MediaOption>& options)
{
    MediaSelection selection;
    for (const auto option : options)
        getMediaFlag(selection, option) = true;
    return selection;
}

signaling::MuteStates selectMuteStates(const signaling::MuteStates& source, const std::vector<MediaOption>& options)
{
    signaling::MuteStates selected;
    for (const auto option : options)
        getMuteState(selected, option) = getMuteState(source, option);
    return selected;
}

MuteStates toEventMuteStates(const signaling::MuteStates& states)
{
    return MuteStates{states.AUDIO, states.VIDEO, states.SCREEN_SHARING, states.MOVIE_SHARING, states.AUDIO_SHARING};
}

std::string_view toDescription(MediaOption option)
{
    switch (option) {
    case MediaOption::AUDIO:
        return "microphone";
    case MediaOption::VIDEO:
        return "camera";
    case MediaOption::SCREEN_SHARING:
        return "screencast";
    case MediaOption::MOVIE_SHARING:
        return "movies";
    case MediaOption::AUDIO_SHARING:
        return "audiocast";
    case MediaOption::UNKNOWN:
        CALLS_ASSERT_MSG(false, kUnknownOption);
        break;
    }
    return "unknown media source";
}

} // namespace calls

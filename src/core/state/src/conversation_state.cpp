#include "core/state/conversation_state.h"

#include "foundation/assert.h"
#include "foundation/identifiers.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace calls {

ConversationState::ConversationState(Owner& owner, EventDispatcher& dispatcher, metrics::Manager& metrics)
    : m_owner(owner)
    , m_eventDispatcher(dispatcher)
    , m_metrics(metrics)
    , m_generatedId(Utilities::generateUuid())
    , m_stalledOwnerActions(*this)
    , m_stalledMonitor(m_stalledOwnerActions)
    , m_callStatData(std::make_unique<CallStatData>())
    , m_participantDataOwnerActions(*this)
{
}

void ConversationState::init(const std::string& conversationId, const ParticipantKeyInternal& selfKey, std::int64_t peerId,
                             const std::optional<signaling::ExternalId>& selfExternalId, bool microphone, bool camera,
                             bool screencast, bool fastScreencast)
{
    m_conversationId = conversationId;
    m_selfKey = selfKey;
    m_localMedia = LocalMedia{};
    m_localMedia.requested = {microphone, camera, screencast, false, false};
    m_localMedia.fastScreencast = fastScreencast;
    m_appliedMedia = AppliedMedia{microphone, camera, screencast, fastScreencast};

    ParticipantData record(m_participantDataOwnerActions, selfKey, selfExternalId, peerId);
    writeMediaSwitches(record.participant().mediaSettings, localSwitches());
    storeParticipant(m_selfKey, selfExternalId, std::move(record));
    spdlog::info("Initial multimedia state: microphone={}, camera={}, screencast={}, fast screencast={}", microphone, camera,
                 screencast, fastScreencast);
}

ParticipantData& ConversationState::getSelfData()
{
    CALLS_ASSERT(m_selfKey);
    return m_participants.at(m_selfKey);
}

const ParticipantData& ConversationState::getSelfData() const { return const_cast<ConversationState&>(*this).getSelfData(); }

const ParticipantData* ConversationState::findParticipant(const ParticipantKeyInternal& key) const
{
    const auto it = m_participants.find(key);
    return it == m_participants.end() ? nullptr : &it->second;
}

std::pair<ConversationState::ParticipantMap::iterator, bool>
ConversationState::storeParticipant(const ParticipantKeyInternal& key, const std::optional<signaling::ExternalId>& externalId,
                                    ParticipantData&& record)
{
    if (externalId) {
        const ParticipantKeyExternal external(externalId->id, externalId->type, key.deviceIdx);
        if (!external.id.empty())
            m_rurudKeys.try_emplace(parseParticipantIdText(external), key);
        m_externalKeys.try_emplace(external, key);
    }

    const auto it = m_participants.find(key);
    const bool wasSharing =
        it != m_participants.end() && it->second.participant().mediaSettings.isScreenSharingEnabled.value_or(false);
    if (!wasSharing && record.participant().mediaSettings.isScreenSharingEnabled.value_or(false))
        m_metrics.addEvent(metrics::FlatEvent::SCREENCAST_STARTED, hashValue(key));

    if (key == m_selfKey)
        readHandAndAttention(record.participant().participantState, m_localMedia.switches);

    std::pair<ParticipantMap::iterator, bool> result;
    if (it != m_participants.end()) {
        it->second.takeOver(std::move(record));
        result = {it, false};
    } else {
        result = m_participants.emplace(key, std::move(record));
    }

    if (m_participants.size() > 1 && !m_multipartyReported) {
        m_multipartyReported = true;
        m_metrics.addEvent(metrics::FlatEvent::REMOTE_PARTICIPANT_PRESENT);
    }
    return result;
}

void ConversationState::addParticipant(signaling::Participant participant, KeySet* changedKeys)
{
    const auto key = getKey(participant);
    const auto externalId = participant.externalId;
    const auto sessionState = participant.sessionState;
    storeParticipant(key, externalId,
                     ParticipantData(m_participantDataOwnerActions, std::move(participant), ParticipantLocalStatus{}));
    if (changedKeys)
        changedKeys->insert(key);
    if (sessionState)
        m_stalledMonitor.updateSessionStatus(key, sessionState->connected);
}

void ConversationState::addParticipant(signaling::Participant participant, bool publish)
{
    const auto key = getKey(participant);
    const auto externalId = participant.externalId;
    const auto sessionState = participant.sessionState;
    auto [it, inserted] = storeParticipant(
        key, externalId, ParticipantData(m_participantDataOwnerActions, std::move(participant), ParticipantLocalStatus{}));
    if (publish)
        publishParticipantUpdated(it->second);
    if (sessionState)
        m_stalledMonitor.updateSessionStatus(key, sessionState->connected);
}

void ConversationState::addParticipants(const std::vector<signaling::Participant>& list, KeySet& changedKeys)
{
    changedKeys.reserve(changedKeys.size() + list.size());
    for (const auto& participant : list) {
        if (getKey(participant) != m_selfKey)
            addParticipant(participant, &changedKeys);
    }
}

void ConversationState::update(const signaling::ParticipantAdded& message) { addParticipant(message.participant, true); }

void ConversationState::publishOptions()
{
    using Option = signaling::ConversationOption;
    auto event = std::make_shared<events::ConversationOptionsUpdated>();
    event->waitingHall = m_options.contains(Option::WAITING_HALL);
    event->waitForAdmin = m_options.contains(Option::WAIT_FOR_ADMIN);
    event->adminIsHere = m_options.contains(Option::ADMIN_IS_HERE);
    event->requireAuthToJoin = m_options.contains(Option::REQUIRE_AUTH_TO_JOIN);
    event->feedback = m_options.contains(Option::FEEDBACK);
    event->recurring = m_options.contains(Option::RECURRING);
    event->asr = m_options.contains(Option::ASR);
    publish(std::move(event));
}

void ConversationState::setOption(signaling::ConversationOption option, bool enabled)
{
    if (enabled)
        m_options.insert(option);
    else
        m_options.erase(option);
    publishOptions();
}

void ConversationState::setOptions(const std::vector<signaling::ConversationOption>& options, bool force)
{
    std::unordered_set<signaling::ConversationOption> next(options.begin(), options.end());
    if (!force && next == m_options)
        return;
    m_options = std::move(next);
    publishOptions();
}

void ConversationState::update(const signaling::OptionsChanged& message)
{
    setOptions(message.options.value_or(std::vector<signaling::ConversationOption>{}), true);
}

std::optional<ParticipantKeyInternal> ConversationState::checkParticipantExists(const ParticipantKeyInternal& key,
                                                                                std::string_view what) const
{
    if (m_participants.contains(key))
        return key;
    spdlog::error("Received {} for non-existing {}", what, toDescription(key));
    return std::nullopt;
}

ParticipantData* ConversationState::findExistingParticipant(const ParticipantKeyInternal& key, std::string_view what)
{
    if (!checkParticipantExists(key, what))
        return nullptr;
    return &m_participants.find(key)->second;
}

std::optional<ParticipantKeyInternal> ConversationState::parseExistingParticipantKey(std::string_view keyText,
                                                                                     std::string_view what) const
{
    const auto key = parseParticipantKeyInternal(keyText);
    if (!key) {
        spdlog::error("Received {} for invalid key {}", what, keyText);
        return std::nullopt;
    }
    return checkParticipantExists(*key, what);
}

ParticipantData* ConversationState::findParticipantByWireId(std::string_view keyText, std::string_view what)
{
    const auto key = parseParticipantKeyInternal(keyText);
    if (!key) {
        spdlog::error("Received {} for invalid key {}", what, keyText);
        return nullptr;
    }
    return findExistingParticipant(*key, what);
}

void ConversationState::publishParticipantUpdated(const ParticipantData& participant)
{
    publish(participant.makeParticipantUpdated());
}

std::unique_ptr<events::ParticipantUpdateBatch> ConversationState::makeAllParticipantsBatch() const
{
    if (!m_connected)
        return nullptr;
    auto batch = std::make_unique<events::ParticipantUpdateBatch>();
    batch->reserve(m_participants.size());
    for (const auto& [key, participant] : m_participants)
        batch->add(participant.makeParticipantUpdatedValue());
    return batch;
}

void ConversationState::publishAllParticipants()
{
    auto batch = makeAllParticipantsBatch();
    if (!batch || batch->empty())
        return;
    publish(std::make_shared<events::ParticipantUpdateBatch>(std::move(*batch)));
}

void ConversationState::requestParticipantUpdates()
{
    if (m_connected)
        publishAllParticipants();
    else
        m_participantUpdatesPending = true;
}

void ConversationState::publishParticipantUpdates(const KeySet& keys)
{
    if (keys.empty())
        return;
    if (keys.size() == 1) {
        if (const auto it = m_participants.find(*keys.begin()); it != m_participants.end())
            publishParticipantUpdated(it->second);
        return;
    }
    auto batch = std::make_shared<events::ParticipantUpdateBatch>();
    batch->reserve(keys.size());
    for (const auto& key : keys) {
        if (const auto it = m_participants.find(key); it != m_participants.end())
            batch->add(it->second.makeParticipantUpdatedValue());
    }
    if (!batch->empty())
        publish(std::move(batch));
}

// Owner actions of the participant records.

const KeyFactory& ConversationState::ParticipantDataOwnerActions::getKeyFactory() const { return m_state.keyFactory(); }

bool ConversationState::ParticipantDataOwnerActions::isSelf(const ParticipantData& participant) const
{
    return participant.key() == m_state.m_selfKey;
}

signaling::MediaSettings ConversationState::ParticipantDataOwnerActions::getSelfMediaState() const
{
    auto media = m_state.getSelfData().participant().mediaSettings;
    media.isAudioEnabled = m_state.m_appliedMedia.microphone;
    media.isVideoEnabled = m_state.m_appliedMedia.camera;
    media.isScreenSharingEnabled = m_state.m_appliedMedia.screencast;
    media.isFastScreenSharingEnabled = m_state.m_appliedMedia.fastScreencast;
    return media;
}

bool ConversationState::ParticipantDataOwnerActions::isNetworkGood(std::optional<bool> fallback,
                                                                   const NetworkStatus& status) const
{
    if (const auto* score = status.score())
        return m_state.m_scoreThreshold < *score;
    if (fallback)
        return *fallback;
    const auto& figures = *status.measured();
    return std::max(figures[0], figures[2]) <= m_state.m_measuredThresholds[0] &&
        std::max(figures[1], figures[3]) <= m_state.m_measuredThresholds[1];
}

bool ConversationState::ParticipantDataOwnerActions::isMediaAllowed(const ParticipantData& participant,
                                                                    signaling::MediaOption option) const
{
    return m_state.isMediaAllowed(participant, option);
}

// Owner actions of the stalled monitor.

void ConversationState::StalledOwnerActions::onParticipantConnectionChanged(const ParticipantKeyInternal& key, bool connected)
{
    if (key == m_state.m_selfKey)
        return;
    auto* participant = m_state.findExistingParticipant(key, "StalledActivity");
    if (!participant)
        return;
    std::uint8_t level = 0;
    if (connected) {
        const auto* score = participant->status().network.score();
        level = !score || *score > m_state.m_scoreThreshold ? 2 : 1;
    }
    if (level == participant->status().connectionQuality)
        return;
    participant->status().connectionQuality = level;
    m_state.publishParticipantUpdated(*participant);
}

signaling::Topology ConversationState::StalledOwnerActions::getEffectiveTopology() const
{
    // Session states may come with participant lists before the local participant is known.
    const auto* self = m_state.findParticipant(m_state.m_selfKey);
    if (self && self->isRestricted())
        return signaling::Topology::UNKNOWN;
    return m_state.m_topology;
}

void ConversationState::StalledOwnerActions::onParticipantUnstalled(const ParticipantKeyInternal& key)
{
    auto event = std::make_shared<events::ParticipantUnstalled>();
    event->key = key;
    m_state.publish(std::move(event));
}

void ConversationState::update(const signaling::SessionStateChanged& message)
{
    if (message.participantId == 0) {
        spdlog::error("On session-state notification: invalid participant ID");
        return;
    }
    m_stalledMonitor.updateSessionStatus(
        ParticipantKeyInternal(message.participantId, message.participantType, message.deviceIdx.value_or(0)), message.connected);
}

void ConversationState::update(const signaling::StalledActivity& message)
{
    std::vector<ParticipantKeyInternal> keys;
    if (message.stalledParticipants) {
        keys.reserve(message.stalledParticipants->size());
        for (const auto& text : *message.stalledParticipants) {
            if (const auto key = parseExistingParticipantKey(text, "StalledActivity"))
                keys.push_back(*key);
        }
    }
    m_stalledMonitor.updateStalledParticipants(keys);
}

void ConversationState::update(const signaling::ForceMediaSettingsChange&) {}

} // namespace calls

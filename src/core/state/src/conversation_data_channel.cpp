#include "core/state/conversation_state.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace calls {

namespace {

// Titles are made once per process: these messages arrive many times a second.
template <class Message>
const std::string& binaryTitle()
{
    static const std::string title = fmt::format("'{}' binary message", Message::className);
    return title;
}

template <class Message>
const std::string& numberedTitle()
{
    static const std::string title = fmt::format("type {} binary message", Message::typeId);
    return title;
}

template <class Message>
const std::string& notificationTitle()
{
    static const std::string title = fmt::format("'{}' {}", Message::kWireName, "notification");
    return title;
}

bool nearlyEqual(float a, float b) { return std::fabs(a - b) < 0.001F; }

bool sameStatus(const NetworkStatus& stored, const NetworkStatus& next)
{
    if (const auto* score = next.score()) {
        const auto* old = stored.score();
        return old && *old == *score;
    }
    const auto* old = stored.measured();
    if (!old)
        return false;
    const auto& figures = *next.measured();
    return std::equal(old->begin(), old->end(), figures.begin(), nearlyEqual);
}

} // namespace

std::optional<ParticipantKeyInternal> ConversationState::translateCompactId(std::int32_t compactId, std::string_view what) const
{
    const auto it = m_compactIds.find(compactId);
    if (it == m_compactIds.end()) {
        spdlog::error("Received {} with non-existing compacted ID: {}", what, compactId);
        return std::nullopt;
    }
    return checkParticipantExists(it->second.participantKey, what);
}

void ConversationState::update(const transport::IDMappings& message)
{
    const auto& title = binaryTitle<transport::IDMappings>();
    for (const auto& [text, compactId] : message.composite2compactIDs) {
        auto key = parseVideoStreamKeyInternal(text);
        if (!key) {
            spdlog::error("Received {} with invalid CompositeEntityId: '{}'", title, text);
            continue;
        }
        m_compactIds.insert_or_assign(compactId, std::move(*key));
    }
}

void ConversationState::publishSpeaker(const std::optional<ParticipantKeyInternal>& key) const
{
    if (!key)
        return;
    const auto* participant = findParticipant(*key);
    if (!participant)
        return;
    auto event = std::make_shared<events::SpeakerChanged>();
    event->key = keyFactory().getParticipantKey(participant->participant());
    publish(std::move(event));
}

void ConversationState::update(const signaling::SpeakerChanged& message) const
{
    publishSpeaker(parseExistingParticipantKey(message.speaker, notificationTitle<signaling::SpeakerChanged>()));
}

void ConversationState::update(const transport::SpeakerChanged& message) const
{
    publishSpeaker(translateCompactId(message.speaker, binaryTitle<transport::SpeakerChanged>()));
}

void ConversationState::setNetworkStatus(ParticipantData& participant, NetworkStatus status)
{
    if (sameStatus(participant.status().network, status))
        return;
    participant.status().network = std::move(status);
    publishParticipantUpdated(participant);
}

void ConversationState::update(const transport::NetworkStatus& message)
{
    const auto& title = numberedTitle<transport::NetworkStatus>();
    for (const auto& [compactId, score] : message.compactId2score) {
        const auto key = translateCompactId(compactId, title);
        if (!key)
            continue;
        const auto it = m_participants.find(*key);
        if (it != m_participants.end())
            setNetworkStatus(it->second, NetworkStatus{std::clamp(score, 0, 100)});
    }
}

void ConversationState::update(const signaling::CustomData& message)
{
    const ParticipantKeyInternal key(message.participantId, message.participantType, message.deviceIdx.value_or(0));
    auto* participant = findExistingParticipant(key, notificationTitle<signaling::CustomData>());
    if (!participant || !message.data.sdk)
        return;
    std::array<float, 4> figures{};
    if (const auto* stored = participant->status().network.measured())
        figures = *stored;
    figures[2] = message.data.sdk->rtt;
    figures[3] = message.data.sdk->loss;
    setNetworkStatus(*participant, NetworkStatus{figures});
    updateDirectNetworkScore();
}

void ConversationState::update(const events::ParticipantNetworkStatus& event)
{
    auto* participant = findExistingParticipant(event.key, "calls::events::ParticipantNetworkStatus");
    if (!participant)
        return;
    std::array<float, 4> figures{};
    if (const auto* stored = participant->status().network.measured())
        figures = *stored;
    figures[0] = event.rtt;
    figures[1] = event.loss;
    setNetworkStatus(*participant, NetworkStatus{figures});
    updateDirectNetworkScore();
}

void ConversationState::updateDirectNetworkScore()
{
    float rtt = 0;
    float loss = 0;
    for (const auto& [key, participant] : m_participants) {
        if (const auto* figures = participant.status().network.measured()) {
            rtt = std::max({rtt, (*figures)[0], (*figures)[2]});
            loss = std::max({loss, (*figures)[1], (*figures)[3]});
        }
    }
    const auto score = m_networkScore.update(rtt, loss);
    spdlog::debug("Network score for DIRECT topology: {}, rtt: {}, loss: {}", score, rtt, loss);
    if (const auto self = m_participants.find(m_selfKey); self != m_participants.end())
        setNetworkStatus(self->second, NetworkStatus{score});
    updateSelfConnectionQuality();
}

// Each list names everybody who sends audio now: whoever it leaves out has stopped.
template <class Entries, class Translate>
void ConversationState::applyAudioActivity(const Entries& entries, Translate&& translate)
{
    KeySet active;
    active.reserve(entries ? entries->size() : 0);
    if (entries) {
        for (const auto& entry : *entries) {
            const auto key = translate(entry);
            if (!key || *key == m_selfKey)
                continue;
            const auto it = m_participants.find(*key);
            if (it == m_participants.end())
                continue;
            if (!it->second.status().audioActive) {
                it->second.status().audioActive = true;
                publishParticipantUpdated(it->second);
            }
            active.insert(*key);
        }
    }
    for (const auto& key : m_audioActiveKeys) {
        if (active.contains(key))
            continue;
        const auto it = m_participants.find(key);
        if (it == m_participants.end() || !it->second.status().audioActive)
            continue;
        it->second.status().audioActive = false;
        publishParticipantUpdated(it->second);
    }
    m_audioActiveKeys = std::move(active);
}

void ConversationState::update(const transport::AudioActivity& message)
{
    const auto& title = binaryTitle<transport::AudioActivity>();
    applyAudioActivity(message.activeParticipants, [&](std::int32_t id) { return translateCompactId(id, title); });
}

void ConversationState::update(const signaling::AudioActivity& message)
{
    const auto& title = notificationTitle<signaling::AudioActivity>();
    applyAudioActivity(message.activeParticipants,
                       [&](const std::string& text) { return parseExistingParticipantKey(text, title); });
}

void ConversationState::update(const events::ParticipantAudioActivity& event)
{
    auto* participant = findExistingParticipant(event.key, "calls::events::ParticipantAudioActivity");
    if (!participant)
        return;
    participant->status().audioActive = event.active;
    publishParticipantUpdated(*participant);
}

void ConversationState::update(const transport::StalledActivity& message)
{
    std::vector<ParticipantKeyInternal> keys;
    if (message.stalledParticipants) {
        keys.reserve(message.stalledParticipants->size());
        for (const auto compactId : *message.stalledParticipants) {
            if (const auto key = translateCompactId(compactId, "StalledActivity"))
                keys.push_back(*key);
        }
    }
    m_stalledMonitor.updateStalledParticipants(keys);
}

} // namespace calls

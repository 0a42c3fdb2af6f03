#include "core/state/conversation_state.h"

#include "foundation/assert.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace calls {

namespace {

using signaling::MediaOption;

std::size_t slot(MediaOption option) { return static_cast<std::size_t>(option) - 1; }

bool any(const std::array<bool, 5>& flags)
{
    return std::any_of(flags.begin(), flags.end(), [](bool flag) { return flag; });
}

std::optional<bool> overrideOf(const signaling::MediaSettings& overrides, MediaOption option)
{
    switch (option) {
    case MediaOption::AUDIO:
        return overrides.isAudioEnabled;
    case MediaOption::VIDEO:
        return overrides.isVideoEnabled;
    case MediaOption::SCREEN_SHARING:
        return overrides.isScreenSharingEnabled;
    case MediaOption::AUDIO_SHARING:
        return overrides.isAudioSharingEnabled;
    default:
        return std::nullopt;
    }
}

} // namespace

LocalMediaSwitches ConversationState::localSwitches() const
{
    const auto& requested = m_localMedia.requested;
    return LocalMediaSwitches{requested[slot(MediaOption::AUDIO)], requested[slot(MediaOption::VIDEO)],
                              requested[slot(MediaOption::SCREEN_SHARING)], m_localMedia.fastScreencast,
                              requested[slot(MediaOption::AUDIO_SHARING)]};
}

void ConversationState::writeLocalMediaToSelf(bool withState)
{
    auto& self = getSelfData().participant();
    writeMediaSwitches(self.mediaSettings, localSwitches());
    if (withState)
        writeHandAndAttention(self.participantState, m_localMedia.switches);
}

ConversationState::SelfParticipantUpdateResult ConversationState::updateSelfParticipant(const signaling::Participant& participant,
                                                                                        bool onlyPermanentMuteBlocks)
{
    CALLS_ASSERT_MSG(getKey(participant) == m_selfKey, "Trying to update non-self participant");
    addParticipant(participant, false);
    SelfParticipantUpdateResult result;
    result.disabled = adjustMediaSettings(onlyPermanentMuteBlocks, &participant.mediaSettings);
    writeLocalMediaToSelf(true);
    result.event = getSelfData().makeParticipantUpdated();
    return result;
}

void ConversationState::applySelfParticipantUpdateResult(SelfParticipantUpdateResult result)
{
    if (result.event)
        publish(std::move(result.event));
    sendMediaSettings(false);
    sendSelfParticipantState();
    applyLocalMediaToTransport();
    if (any(result.disabled))
        publish(makeSelfMediaDisabled(result.disabled));
}

std::array<bool, 5> ConversationState::adjustMediaSettings(bool onlyPermanentMuteBlocks,
                                                           const signaling::MediaSettings* overrides)
{
    spdlog::info("Adjusting media settings");
    std::array<bool, 5> disabled{};
    for (const auto option : kMediaOptions) {
        auto& request = m_localMedia.requested[slot(option)];
        if (evaluateSelf(option, false, true, onlyPermanentMuteBlocks, false))
            continue;
        const bool before = request;
        request = overrides ? request && overrideOf(*overrides, option).value_or(false) : false;
        disabled[slot(option)] = before && !request;
    }
    return disabled;
}

std::array<bool, 5> ConversationState::adjustMediaSettings(bool lenientForAll, const std::vector<MediaOption>& options)
{
    spdlog::info("Adjusting media settings");
    std::array<bool, 5> disabled{};
    for (const auto option : kMediaOptions) {
        const bool lenient = lenientForAll || std::find(options.begin(), options.end(), option) == options.end();
        auto& request = m_localMedia.requested[slot(option)];
        const bool before = request;
        request = request && evaluateSelf(option, false, lenient, lenient, false);
        disabled[slot(option)] = before && !request;
    }
    return disabled;
}

void ConversationState::resyncSelfMuteState()
{
    const auto disabled = adjustMediaSettings(false, std::vector<MediaOption>(kMediaOptions.begin(), kMediaOptions.end()));
    writeLocalMediaToSelf(true);
    sendMediaSettings(true);
    applyLocalMediaToTransport();
    if (any(disabled))
        publish(makeSelfMediaDisabled(disabled));
}

void ConversationState::setLocalMicrophone(bool enable)
{
    if (enable && !isSelfMediaAllowed(MediaOption::AUDIO)) {
        spdlog::warn("Tried to enable microphone without permission");
        return;
    }
    m_localMedia.requested[slot(MediaOption::AUDIO)] = enable;
    writeLocalMediaToSelf(false);
    if (m_appliedMedia.microphone != enable)
        applyLocalMediaToTransport();
}

void ConversationState::setRequestedMedia(std::optional<bool> screencast, std::optional<bool> fastScreencast,
                                          std::optional<bool> audiocast, std::optional<bool> camera)
{
    if (screencast)
        m_localMedia.requested[slot(MediaOption::SCREEN_SHARING)] = *screencast;
    if (fastScreencast)
        m_localMedia.fastScreencast = *fastScreencast;
    if (audiocast)
        m_localMedia.requested[slot(MediaOption::AUDIO_SHARING)] = *audiocast;
    if (camera)
        m_localMedia.requested[slot(MediaOption::VIDEO)] = *camera;
    if (!screencast && !fastScreencast && !audiocast && !camera)
        return;
    writeLocalMediaToSelf(false);
    sendMediaSettings(true);
}

void ConversationState::onMicrophoneApplied(bool enabled)
{
    m_appliedMedia.microphone = enabled;
    sendMediaSettings(true);
    const bool requested = m_localMedia.requested[slot(MediaOption::AUDIO)];
    if (requested == enabled)
        return;
    if (requested && !isSelfMediaAllowed(MediaOption::AUDIO)) {
        spdlog::warn("Tried to enable microphone without permission");
        return;
    }
    writeLocalMediaToSelf(false);
    applyLocalMediaToTransport();
}

void ConversationState::onVideoApplied(bool on)
{
    m_appliedMedia.camera = on;
    sendMediaSettings(true);
    const bool requested = m_localMedia.requested[slot(MediaOption::VIDEO)];
    if (requested != on)
        m_owner.setCameraEnabled(requested);
}

void ConversationState::onScreenSharingApplied(bool on, bool fast)
{
    m_appliedMedia.screencast = on;
    m_appliedMedia.fastScreencast = fast;
    sendMediaSettings(true);
    const bool requested = m_localMedia.requested[slot(MediaOption::SCREEN_SHARING)];
    if (requested == on && m_localMedia.fastScreencast == fast)
        return;
    if (m_localMedia.fastScreencast)
        m_owner.setFastScreencastEnabled(requested);
    else
        m_owner.setScreencastEnabled(requested);
}

void ConversationState::applyLocalMediaToTransport()
{
    const bool microphone = m_localMedia.requested[slot(MediaOption::AUDIO)];
    const bool camera = m_localMedia.requested[slot(MediaOption::VIDEO)];
    const bool screencast = m_localMedia.requested[slot(MediaOption::SCREEN_SHARING)];
    if (microphone != m_appliedMedia.microphone)
        m_owner.setMicrophoneEnabled(microphone);
    if (camera != m_appliedMedia.camera)
        m_owner.setCameraEnabled(camera);
    if (screencast != m_appliedMedia.screencast || m_localMedia.fastScreencast != m_appliedMedia.fastScreencast) {
        if (m_localMedia.fastScreencast)
            m_owner.setFastScreencastEnabled(screencast);
        else
            m_owner.setScreencastEnabled(screencast);
    }
}

void ConversationState::sendMediaSettings(bool notify)
{
    const auto& self = getSelfData();
    if (notify)
        publishParticipantUpdated(self);
    if (m_onHold || self.isRestricted())
        return;
    signaling::ChangeMediaSettingsCommand command;
    command.mediaSettings = self.participant().mediaSettings;
    command.mediaSettings.isAudioEnabled = m_appliedMedia.microphone;
    command.mediaSettings.isVideoEnabled = m_appliedMedia.camera;
    command.mediaSettings.isScreenSharingEnabled = m_appliedMedia.screencast;
    command.mediaSettings.isFastScreenSharingEnabled = m_appliedMedia.fastScreencast;
    m_owner.sendAsync(command, Owner::Callbacks<signaling::ChangeMediaSettingsCommand>{});
}

void ConversationState::updateSelfConnectionQuality()
{
    if (!m_participants.contains(m_selfKey))
        return;
    std::uint8_t level = 0;
    const bool serverDown = std::holds_alternative<bool>(m_transportReconnectState) && !std::get<bool>(m_transportReconnectState);
    auto& self = getSelfData();
    if (m_signalingLinkState.connected && !serverDown) {
        const auto& network = self.status().network;
        if (const auto* score = network.score()) {
            level = *score > m_scoreThreshold ? 2 : 1;
        } else {
            const auto& figures = *network.measured();
            level = 1;
            if (std::max(figures[0], figures[2]) <= m_measuredThresholds[0])
                level = std::max(figures[1], figures[3]) <= m_measuredThresholds[1] ? 2 : 1;
        }
    }
    if (m_connected && level != self.status().connectionQuality) {
        self.status().connectionQuality = level;
        publishParticipantUpdated(self);
    }
}

void ConversationState::setSignalingLinkState(const events::SignalingConnection& state)
{
    m_signalingLinkState = state;
    if (!state.connected)
        m_connectedQualityPending = false;
    updateSelfConnectionQuality();
}

void ConversationState::setServerTransportReconnect(const events::ServerTransportReconnect& event)
{
    m_transportReconnectState = event.noPeerReconnecting;
    updateSelfConnectionQuality();
}

void ConversationState::setDirectTransportReconnect(const events::DirectTransportReconnect& event)
{
    m_transportReconnectState = event;
    updateSelfConnectionQuality();
    m_stalledMonitor.updateStalledParticipants(event.reconnectingPeers);
}

} // namespace calls

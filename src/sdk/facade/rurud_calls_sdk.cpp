#include "sdk/facade/rurud_calls_sdk.h"

#include "sdk/facade/rurud_calls_sdk_impl.h"

#include "core/engine/calls_sdk.h"

namespace SDK {

RurudCallsSDK::RurudCallsSDK(std_utils::SinglePtr<SDKConfig> config, SDKCallbacks callbacks,
                             std::shared_ptr<account::AccountManager> accountManager, std::unique_ptr<ApiAdapter> core,
                             std::shared_ptr<void> optionalHandle,
                             std::unique_ptr<Builders::CallConnectorFactory> connectorFactory)
    : m_impl(std::make_unique<Impl>(std::move(config), std::move(callbacks), std::move(accountManager), std::move(core),
                                    std::move(optionalHandle), std::move(connectorFactory)))
{
    // Same thread: every emission of the implementation reaches the facade's subscribers directly.
    Impl* impl = m_impl.get();

    connect(impl, &Impl::gotConnectionReady, this, &RurudCallsSDK::gotConnectionReady);
    connect(impl, &Impl::gotCallAboutToStart, this, &RurudCallsSDK::gotCallAboutToStart);
    connect(impl, &Impl::gotConnectionError, this, &RurudCallsSDK::gotConnectionError);
    connect(impl, &Impl::gotCallConnected, this, &RurudCallsSDK::gotCallConnected);
    connect(impl, &Impl::gotCallAcceptedByPeer, this, &RurudCallsSDK::gotCallAcceptedByPeer);
    connect(impl, &Impl::gotCallFeatureSetChanged, this, &RurudCallsSDK::gotCallFeatureSetChanged);
    connect(impl, &Impl::gotCapabilitiesChanged, this, &RurudCallsSDK::gotCapabilitiesChanged);
    connect(impl, &Impl::gotRoomParticipantsCountUpdated, this, &RurudCallsSDK::gotRoomParticipantsCountUpdated);
    connect(impl, &Impl::gotMicrophoneStateChanged, this, &RurudCallsSDK::gotMicrophoneStateChanged);
    connect(impl, &Impl::gotSpeakerVolumeUpdated, this, &RurudCallsSDK::gotSpeakerVolumeUpdated);
    connect(impl, &Impl::gotScreenShareStopped, this, &RurudCallsSDK::gotScreenShareStopped);
    connect(impl, &Impl::gotScreenshareAboutToStart, this, &RurudCallsSDK::gotScreenshareAboutToStart);
    connect(impl, &Impl::gotCameraAdded, this, &RurudCallsSDK::gotCameraAdded);
    connect(impl, &Impl::gotCameraDeleted, this, &RurudCallsSDK::gotCameraDeleted);
    connect(impl, &Impl::gotSelfStateUpdated, this, &RurudCallsSDK::gotSelfStateUpdated);
    connect(impl, &Impl::gotInCallCameraSwitched, this, &RurudCallsSDK::gotInCallCameraSwitched);
    connect(impl, &Impl::gotCameraStreamStarted, this, &RurudCallsSDK::gotCameraStreamStarted);
    connect(impl, &Impl::gotCameraStreamStopped, this, &RurudCallsSDK::gotCameraStreamStopped);
    connect(impl, &Impl::gotInternalJoinLinkChanged, this, &RurudCallsSDK::gotInternalJoinLinkChanged);
    connect(impl, &Impl::gotCameraStreamEnabledInCall, this, &RurudCallsSDK::gotCameraStreamEnabledInCall);
    connect(impl, &Impl::gotCallOnHold, this, &RurudCallsSDK::gotCallOnHold);
    connect(impl, &Impl::gotCallResumed, this, &RurudCallsSDK::gotCallResumed);
    connect(impl, &Impl::gotCallEnded, this, &RurudCallsSDK::gotCallEnded);
    connect(impl, &Impl::gotVideoFrame, this, &RurudCallsSDK::gotVideoFrame);
    connect(impl, &Impl::gotHandLowered, this, &RurudCallsSDK::gotHandLowered);
    connect(impl, &Impl::gotParticipantsUpdated, this, &RurudCallsSDK::gotParticipantsUpdated);
    connect(impl, &Impl::gotParticipantLeft, this, &RurudCallsSDK::gotParticipantLeft);
    connect(impl, &Impl::gotTotalWaitingCountUpdated, this, &RurudCallsSDK::gotTotalWaitingCountUpdated);
}

RurudCallsSDK::~RurudCallsSDK() { m_impl.reset(); }

void RurudCallsSDK::initLogging(const std::vector<spdlog::sink_ptr>& sinks) { calls::CallsSDK::initLogging(sinks); }

void RurudCallsSDK::setInternalLogLevel(int level) { calls::CallsSDK::setInternalLogLevel(level); }

void RurudCallsSDK::setWebRtcLogLevel(int level) { calls::CallsSDK::setWebRTCLogLevel(level); }

void RurudCallsSDK::setCodecsLogLevel(int level) { calls::CallsSDK::setCodecsLogLevel(level); }

CallConnectionTicket RurudCallsSDK::createCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory,
                                               CreateCallConnectionInfo info, CallSelectedArgs args)
{
    return m_impl->createCall(std::move(key), std::move(factory), std::move(info), std::move(args));
}

CallConnectionTicket RurudCallsSDK::joinCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory,
                                             JoinConnectionInfo info, CallSelectedArgs args)
{
    return m_impl->joinCall(std::move(key), std::move(factory), std::move(info), std::move(args));
}

CallConnectionTicket RurudCallsSDK::handleIncomingCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory,
                                                       IncomingConnectionInfo info, CallSelectedArgs args)
{
    return m_impl->handleIncomingCall(std::move(key), std::move(factory), std::move(info), std::move(args));
}

void RurudCallsSDK::dropExternalCall(const CallId& callId, HangupReason reason, std::shared_ptr<ContractsFactory> factory)
{
    m_impl->dropExternalCall(callId, reason, std::move(factory));
}

void RurudCallsSDK::setContractsFactory(std::shared_ptr<ContractsFactory> factory)
{
    m_impl->setContractsFactory(std::move(factory));
}

void RurudCallsSDK::applyVideoSettings(const VideoSettings& settings) { m_impl->applyVideoSettings(settings); }

QString RurudCallsSDK::getInternalCallId() const { return m_impl->getInternalCallId(); }

void RurudCallsSDK::setInternalStateValue(int value) { m_impl->setInternalStateValue(value); }

int RurudCallsSDK::getInternalStateValue() const { return m_impl->getInternalStateValue(); }

std::optional<std::pair<std::string, std::uint16_t>> RurudCallsSDK::getApiProxy() const { return m_impl->getApiProxy(); }

void RurudCallsSDK::setApiProxy(std::string host, std::uint16_t port) { m_impl->setApiProxy(std::move(host), port); }

void RurudCallsSDK::resetApiProxy() { m_impl->resetApiProxy(); }

void RurudCallsSDK::runConnection(CallConnectionTicket ticket) { m_impl->runConnection(std::move(ticket)); }

bool RurudCallsSDK::isConnected(const CallId& callId) const { return m_impl->isConnected(callId); }

bool RurudCallsSDK::hasAddParticipantFeature(const CallId& callId) const { return m_impl->hasAddParticipantFeature(callId); }

bool RurudCallsSDK::hasRecordFeature(const CallId& callId) const { return m_impl->hasRecordFeature(callId); }

bool RurudCallsSDK::isEnded(const CallId& callId) const { return m_impl->isEnded(callId); }

QString RurudCallsSDK::getFirstCallId() const { return m_impl->getFirstCallId(); }

QString RurudCallsSDK::getActiveCallId() const { return m_impl->getActiveCallId(); }

bool RurudCallsSDK::hasCallModel(const CallId& callId) const { return m_impl->hasCallModel(callId); }

void RurudCallsSDK::removeCallModel(CallId callId) { m_impl->removeCallModel(std::move(callId)); }

bool RurudCallsSDK::hasAnyCallModel() const { return m_impl->hasAnyCallModel(); }

void RurudCallsSDK::holdCall(CallConnectionTicket ticket) { m_impl->holdCall(std::move(ticket)); }

void RurudCallsSDK::resumeCall(CallConnectionTicket ticket) { m_impl->resumeCall(std::move(ticket)); }

void RurudCallsSDK::hangup(bool selfHangup, HangupReason reason, int endMessageKind, CallConnectionTicket ticket)
{
    m_impl->hangup(selfHangup, reason, endMessageKind, std::move(ticket));
}

bool RurudCallsSDK::isSelfHangup(const CallId& callId) const { return m_impl->isSelfHangup(callId); }

void RurudCallsSDK::putAllHandsDown(const CallId& callId) { m_impl->putAllHandsDown(callId); }

void RurudCallsSDK::sendHandUpStateForParticipant(const CallId& callId, const calls::ParticipantKeyCommon& key, bool raised)
{
    m_impl->sendHandUpStateForParticipant(callId, key, raised);
}

void RurudCallsSDK::toggleHandUp(const CallId& callId) { m_impl->toggleHandUp(callId); }

void RurudCallsSDK::toggleMicrophoneIfNeeded(const CallId& callId, bool on) { m_impl->toggleMicrophoneIfNeeded(callId, on); }

void RurudCallsSDK::toggleMicrophoneIfPossibleInCall(const CallId& callId) { m_impl->toggleMicrophoneIfPossibleInCall(callId); }

bool RurudCallsSDK::isMicrophoneOn(const CallId& callId) const { return m_impl->isMicrophoneOn(callId); }

MicrophoneMuteState RurudCallsSDK::getMicrophoneMute(const CallId& callId) const { return m_impl->getMicrophoneMute(callId); }

bool RurudCallsSDK::isMicrophoneToggleAllowed(const CallId& callId) const { return m_impl->isMicrophoneToggleAllowed(callId); }

std::size_t RurudCallsSDK::getParticipantsInCallSize(const CallId& callId) const
{
    return m_impl->getParticipantsInCallSize(callId);
}

ParticipantInfoPtr RurudCallsSDK::peekParticipantInfo(const CallId& callId, const EntityId& entityId) const
{
    return m_impl->peekParticipantInfo(callId, entityId);
}

ParticipantInfoPtr RurudCallsSDK::peekParticipantInfoByKey(const CallId& callId, const ParticipantKey& key) const
{
    return m_impl->peekParticipantInfoByKey(callId, key);
}

void RurudCallsSDK::queryParticipantsInfo(const CallId& callId, const Models::ParticipantsModel::KeyGenerator& keys,
                                          std::size_t count, bool force) const
{
    m_impl->queryParticipantsInfo(callId, keys, count, force);
}

ParticipantStatePtr RurudCallsSDK::getParticipantState(const CallId& callId, const ParticipantKey& key) const
{
    return m_impl->getParticipantState(callId, key);
}

ParticipantKeySet RurudCallsSDK::getRoomParticipants(const CallId& callId, RoomId roomId) const
{
    return m_impl->getRoomParticipants(callId, roomId);
}

std::size_t RurudCallsSDK::getTotalWaitingCount(const CallId& callId) const { return m_impl->getTotalWaitingCount(callId); }

std::size_t RurudCallsSDK::getRoomParticipantsCount(const CallId& callId, RoomId roomId) const
{
    return m_impl->getRoomParticipantsCount(callId, roomId);
}

ParticipantKey RurudCallsSDK::findNotMeInRoom(const CallId& callId, RoomId roomId) const
{
    return m_impl->findNotMeInRoom(callId, roomId);
}

ParticipantStatePtr RurudCallsSDK::getRoomParticipantState(const CallId& callId, RoomId roomId, const ParticipantKey& key) const
{
    return m_impl->getRoomParticipantState(callId, roomId, key);
}

QString RurudCallsSDK::getCapabilities() const { return m_impl->getCapabilities(); }

QString RurudCallsSDK::getCapabilitiesOf(const CapabilityFlags& flags) const { return m_impl->getCapabilitiesOf(flags); }

void RurudCallsSDK::setAecEnabled(bool enabled) { m_impl->setAecEnabled(enabled); }

bool RurudCallsSDK::getAecEnabled() const { return m_impl->getAecEnabled(); }

void RurudCallsSDK::setSystemAgcEnabled(bool enabled) { m_impl->setSystemAgcEnabled(enabled); }

bool RurudCallsSDK::getSystemAgcEnabled() const { return m_impl->getSystemAgcEnabled(); }

void RurudCallsSDK::setAudioUnitMacEnabled(bool enabled) { m_impl->setAudioUnitMacEnabled(enabled); }

void RurudCallsSDK::setAudioUnitMacConfig(const std::optional<calls::AudioUnitMacConfig>& config)
{
    m_impl->setAudioUnitMacConfig(config);
}

void RurudCallsSDK::setDereverberationMode(DereverberationModeConf mode) { m_impl->setDereverberationMode(mode); }

void RurudCallsSDK::setInboundNisqaEnabled(bool enabled) { m_impl->setInboundNisqaEnabled(enabled); }

void RurudCallsSDK::setDnsOptEnabled(bool enabled) { m_impl->setDnsOptEnabled(enabled); }

void RurudCallsSDK::setHoldFeatureEnabled(bool enabled) { m_impl->setHoldFeatureEnabled(enabled); }

bool RurudCallsSDK::isNewSharingPipelineEnabled() const { return m_impl->isNewSharingPipelineEnabled(); }

void RurudCallsSDK::setNewSharingPipelineEnabled(bool enabled) { m_impl->setNewSharingPipelineEnabled(enabled); }

void RurudCallsSDK::setWaitForAdminEnabled(bool enabled) { m_impl->setWaitForAdminEnabled(enabled); }

void RurudCallsSDK::setNetworkTransportPreference(TransportPreference preference)
{
    m_impl->setNetworkTransportPreference(preference);
}

void RurudCallsSDK::enableIceRenomination(bool enabled) { m_impl->enableIceRenomination(enabled); }

void RurudCallsSDK::enableTransparentAudio(bool enabled) { m_impl->enableTransparentAudio(enabled); }

void RurudCallsSDK::allowP2PRelay(bool allowed) { m_impl->allowP2PRelay(allowed); }

void RurudCallsSDK::enableSimulcast(bool enabled) { m_impl->enableSimulcast(enabled); }

} // namespace SDK

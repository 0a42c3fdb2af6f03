#include "controller/calls_sdk_adapter.h"

#include <QDebug>

namespace Controllers {

namespace {

// An operation of a facade family that is not built yet: the default, and a line that says so.
void notAvailableYet(const char* method)
{
    qInfo().nospace() << "CallsSdkAdapter::" << method << "(): not available yet in the calls SDK, the default is answered";
}

account::AccountKey toAccountKey(const AccountKey& key) { return account::AccountKey(key); }

SDK::EntityIdSet toEntities(const std::vector<UserEntityId>& participants)
{
    SDK::EntityIdSet entities;
    for (const UserEntityId& participant : participants) {
        entities.insert(account::EntityId(participant.value.toStdString(), static_cast<account::EntityKind>(participant.kind)));
    }
    return entities;
}

SDK::CallSelectedArgs toSelectedArgs(SelectedMedia media) { return SDK::CallSelectedArgs{media.microOn, media.cameraOn}; }

SDK::HangupReason toHangupReason(HangupReason reason) { return static_cast<SDK::HangupReason>(reason); }

} // namespace

CallsSdkAdapter::CallsSdkAdapter(std_utils::SinglePtr<SDK::RurudCallsSDK> facade,
                                 std::shared_ptr<SDK::ContractsFactory> contractsFactory)
    : m_facade(std::move(facade))
    , m_contractsFactory(std::move(contractsFactory))
{
    SDK::RurudCallsSDK* sdk = m_facade.get();
    connect(sdk, &SDK::RurudCallsSDK::gotConnectionError, this,
            [this](const SDK::CallConnectionTicket& ticket, const SDK::Error& error) {
                Q_EMIT gotConnectionError(ticket, CallError{static_cast<std::int32_t>(error.type)});
            });
    connect(sdk, &SDK::RurudCallsSDK::gotConnectionReady, this, &CallsSdkAdapter::gotConnectionReady);
    connect(sdk, &SDK::RurudCallsSDK::gotCallAboutToStart, this, &CallsSdkAdapter::gotCallAboutToStart);
    connect(sdk, &SDK::RurudCallsSDK::gotCallConnected, this, &CallsSdkAdapter::gotCallConnected);
    connect(sdk, &SDK::RurudCallsSDK::gotCallAcceptedByPeer, this, &CallsSdkAdapter::gotCallAcceptedByPeer);
    connect(sdk, &SDK::RurudCallsSDK::gotCallOnHold, this, &CallsSdkAdapter::gotCallOnHold);
    connect(sdk, &SDK::RurudCallsSDK::gotCallResumed, this, &CallsSdkAdapter::gotCallResumed);
    connect(sdk, &SDK::RurudCallsSDK::gotCallEnded, this, &CallsSdkAdapter::gotCallEnded);
    connect(sdk, &SDK::RurudCallsSDK::gotMicrophoneStateChanged, this, &CallsSdkAdapter::gotMicrophoneStateChanged);
    connect(sdk, &SDK::RurudCallsSDK::gotRoomParticipantsCountUpdated, this, &CallsSdkAdapter::gotRoomParticipantsCountUpdated);
    connect(sdk, &SDK::RurudCallsSDK::gotSelfStateUpdated, this, &CallsSdkAdapter::gotSelfStateUpdated);
    connect(sdk, &SDK::RurudCallsSDK::gotInternalJoinLinkChanged, this, &CallsSdkAdapter::gotInternalJoinLinkChanged);
    connect(sdk, &SDK::RurudCallsSDK::gotCallFeatureSetChanged, this, &CallsSdkAdapter::gotCallFeatureSetChanged);
    connect(sdk, &SDK::RurudCallsSDK::gotSpeakerVolumeUpdated, this, &CallsSdkAdapter::gotSpeakerVolumeUpdated);
    connect(sdk, &SDK::RurudCallsSDK::gotCapabilitiesChanged, this, &CallsSdkAdapter::gotCapabilitiesChanged);
    connect(sdk, &SDK::RurudCallsSDK::gotScreenshareAboutToStart, this, &CallsSdkAdapter::gotScreenshareAboutToStart);
    connect(sdk, &SDK::RurudCallsSDK::gotScreenShareStopped, this, &CallsSdkAdapter::gotScreenShareStopped);
    connect(sdk, &SDK::RurudCallsSDK::gotCameraStreamStarted, this, &CallsSdkAdapter::gotCameraStreamStarted);
    connect(sdk, &SDK::RurudCallsSDK::gotCameraStreamStopped, this, &CallsSdkAdapter::gotCameraStreamStopped);
    connect(sdk, &SDK::RurudCallsSDK::gotCameraStreamEnabledInCall, this, &CallsSdkAdapter::gotCameraStreamEnabledInCall);
    connect(sdk, &SDK::RurudCallsSDK::gotCameraAdded, this, [this] { Q_EMIT gotCameraAdded(); });
    connect(sdk, &SDK::RurudCallsSDK::gotCameraDeleted, this, [this] { Q_EMIT gotCameraDeleted(); });
    connect(sdk, &SDK::RurudCallsSDK::gotInCallCameraSwitched, this, [this] { Q_EMIT gotInCallCameraSwitched(); });
}

CallsSdkAdapter::~CallsSdkAdapter() = default;

SDK::CallConnectionTicket CallsSdkAdapter::createCall(const AccountKey& account, const CreateConnectionInfo& info,
                                                      SelectedMedia media)
{
    SDK::CreateCallConnectionInfo sdkInfo;
    if (const auto* regular = std::get_if<CreateRegular>(&info)) {
        sdkInfo = SDK::CreateCallRegularConnectionInfo{toEntities(regular->participants), {}, regular->payload};
    } else {
        const auto& fast = std::get<CreateFast>(info);
        sdkInfo = SDK::CreateCallFastConnectionInfo{
            toEntities(fast.participants), {}, fast.conversationId, fast.joinLink, fast.internalCallerParams};
    }
    return m_facade->createCall(toAccountKey(account), m_contractsFactory, std::move(sdkInfo), toSelectedArgs(media));
}

SDK::CallConnectionTicket CallsSdkAdapter::joinCall(const AccountKey& account, const JoinConnectionInfo& info,
                                                    SelectedMedia media)
{
    SDK::JoinConnectionInfo sdkInfo;
    if (const auto* byLink = std::get_if<JoinByLink>(&info)) {
        sdkInfo = SDK::JoinCallLinkConnectionInfo{byLink->link};
    } else {
        const auto& fast = std::get<JoinFast>(info);
        sdkInfo = SDK::JoinCallFastConnectionInfo{fast.conversationId, fast.internalCallerParams, fast.joinLink};
    }
    return m_facade->joinCall(toAccountKey(account), m_contractsFactory, std::move(sdkInfo), toSelectedArgs(media));
}

void CallsSdkAdapter::runConnection(const SDK::CallConnectionTicket& ticket) { m_facade->runConnection(ticket); }

void CallsSdkAdapter::hangup(const SDK::CallConnectionTicket& ticket, bool forceFinish, HangupReason reason,
                             std::int32_t localReason)
{
    m_facade->hangup(forceFinish, toHangupReason(reason), localReason, ticket);
}

SDK::CallConnectionTicket CallsSdkAdapter::handleIncomingCall(const AccountKey& account, const IncomingConnectionInfo& info,
                                                              SelectedMedia media)
{
    return m_facade->handleIncomingCall(toAccountKey(account), m_contractsFactory,
                                        SDK::IncomingConnectionInfo{info.callId, info.internalCallerParams},
                                        toSelectedArgs(media));
}

void CallsSdkAdapter::dropExternalCall(const SDK::CallId& callId, HangupReason reason)
{
    m_facade->dropExternalCall(callId, toHangupReason(reason), m_contractsFactory);
}

void CallsSdkAdapter::holdCall(const SDK::CallConnectionTicket& ticket) { m_facade->holdCall(ticket); }
void CallsSdkAdapter::resumeCall(const SDK::CallConnectionTicket& ticket) { m_facade->resumeCall(ticket); }

bool CallsSdkAdapter::isEnded(const SDK::CallId& callId) const { return m_facade->isEnded(callId); }
bool CallsSdkAdapter::isConnected(const SDK::CallId& callId) const { return m_facade->isConnected(callId); }
bool CallsSdkAdapter::isSelfHangup(const SDK::CallId& callId) const { return m_facade->isSelfHangup(callId); }
bool CallsSdkAdapter::hasAddParticipantFeature(const SDK::CallId& callId) const
{
    return m_facade->hasAddParticipantFeature(callId);
}
bool CallsSdkAdapter::hasRecordFeature(const SDK::CallId& callId) const { return m_facade->hasRecordFeature(callId); }

bool CallsSdkAdapter::isMicrophoneOn(const SDK::CallId& callId) const
{
    return m_facade->hasCallModel(callId) && m_facade->isMicrophoneOn(callId);
}

bool CallsSdkAdapter::isInCallCameraOn(const SDK::CallId&) const
{
    notAvailableYet("isInCallCameraOn");
    return false;
}

std::size_t CallsSdkAdapter::getParticipantsInCallSize(const SDK::CallId& callId) const
{
    return m_facade->hasCallModel(callId) ? m_facade->getParticipantsInCallSize(callId) : 0;
}

SelfParticipantState CallsSdkAdapter::getSelfParticipantState(const SDK::CallId&) const
{
    notAvailableYet("getSelfParticipantState");
    return {};
}

bool CallsSdkAdapter::hasCallModel(const SDK::CallId& callId) const { return m_facade->hasCallModel(callId); }

void CallsSdkAdapter::setAddParticipantAllowed(const SDK::CallId&) { notAvailableYet("setAddParticipantAllowed"); }

std::optional<std::int32_t> CallsSdkAdapter::otherParticipantStatusInRoom(const SDK::CallId& callId, std::int64_t roomId) const
{
    if (!m_facade->hasCallModel(callId)) {
        return std::nullopt;
    }
    const SDK::ParticipantKey other = m_facade->findNotMeInRoom(callId, roomId);
    const SDK::ParticipantStatePtr state = m_facade->getRoomParticipantState(callId, roomId, other);
    if (!state) {
        return std::nullopt;
    }
    return state->stateKind;
}

void CallsSdkAdapter::eraseCallModel(const SDK::CallId& callId) { m_facade->removeCallModel(callId); }

void CallsSdkAdapter::resetStatEventsReceiver()
{
    // The service sends no statistics events; there is no receiver to replace yet.
    notAvailableYet("resetStatEventsReceiver");
}

void CallsSdkAdapter::resetCallAuthManager(std::shared_ptr<SDK::ContractsFactory> contractsFactory)
{
    m_facade->setContractsFactory(std::move(contractsFactory));
}

QString CallsSdkAdapter::getCapabilities() const { return m_facade->getCapabilities(); }

QString CallsSdkAdapter::getCapabilities(const CapabilityFlags& flags) const
{
    return m_facade->getCapabilitiesOf(
        SDK::CapabilityFlags{flags.base, flags.addParticipant, flags.p2pRelay, flags.waitForAdmin, flags.hold});
}

void CallsSdkAdapter::enableIceRenomination(bool enabled) { m_facade->enableIceRenomination(enabled); }
void CallsSdkAdapter::enableSimulcast(bool enabled) { m_facade->enableSimulcast(enabled); }
void CallsSdkAdapter::setNetworkTransportPreference(TransportPreference preference)
{
    m_facade->setNetworkTransportPreference(static_cast<SDK::TransportPreference>(preference));
}
void CallsSdkAdapter::enableTransparentAudio(bool enabled) { m_facade->enableTransparentAudio(enabled); }
void CallsSdkAdapter::allowP2PRelay(bool allowed) { m_facade->allowP2PRelay(allowed); }
void CallsSdkAdapter::setAudioUnitMacConfig(const std::optional<calls::AudioUnitMacConfig>& config)
{
    m_facade->setAudioUnitMacConfig(config);
}
void CallsSdkAdapter::setAudioUnitMacEnabled(bool enabled) { m_facade->setAudioUnitMacEnabled(enabled); }
void CallsSdkAdapter::setWaitForAdminEnabled(bool enabled) { m_facade->setWaitForAdminEnabled(enabled); }
void CallsSdkAdapter::setSystemAgcEnabled(bool enabled) { m_facade->setSystemAgcEnabled(enabled); }
void CallsSdkAdapter::setAecEnabled(bool enabled) { m_facade->setAecEnabled(enabled); }
void CallsSdkAdapter::setInboundNisqaEnabled(bool enabled) { m_facade->setInboundNisqaEnabled(enabled); }
void CallsSdkAdapter::setDnsOptEnabled(bool enabled) { m_facade->setDnsOptEnabled(enabled); }
void CallsSdkAdapter::setHoldFeatureEnabled(bool enabled) { m_facade->setHoldFeatureEnabled(enabled); }
void CallsSdkAdapter::setNewSharingPipelineEnabled(bool enabled) { m_facade->setNewSharingPipelineEnabled(enabled); }
SDK::CallId CallsSdkAdapter::activeCallId() const { return m_facade->getActiveCallId(); }

void CallsSdkAdapter::toggleMicrophoneIfNeeded(const SDK::CallId& callId, bool on)
{
    m_facade->toggleMicrophoneIfNeeded(callId, on);
}

void CallsSdkAdapter::toggleCameraIfNeeded(const SDK::CallId&, bool) { notAvailableYet("toggleCameraIfNeeded"); }

SDK::CameraStreamId CallsSdkAdapter::getCameraStreamId(const SDK::CallId&) const
{
    notAvailableYet("getCameraStreamId");
    return -1;
}

SDK::GenericCameraInfo CallsSdkAdapter::getActiveCameraInfo(const SDK::CallId&) const
{
    notAvailableYet("getActiveCameraInfo");
    return {};
}

SDK::GenericCameraInfo CallsSdkAdapter::getCameraById(const std::string&) const
{
    notAvailableYet("getCameraById");
    return {};
}

SDK::GenericCameraInfo CallsSdkAdapter::getCameraByName(const std::string&) const
{
    notAvailableYet("getCameraByName");
    return {};
}

void CallsSdkAdapter::switchInCallCamera(const SDK::CallId&, const SDK::GenericCameraInfo&)
{
    notAvailableYet("switchInCallCamera");
}

std::vector<SDK::GenericCameraInfo> CallsSdkAdapter::getAvailableCamerasList() const
{
    notAvailableYet("getAvailableCamerasList");
    return {};
}

std::vector<AudioDeviceInfo> CallsSdkAdapter::getDevicesByType(const SDK::CallId&, AudioDeviceType) const
{
    notAvailableYet("getDevicesByType");
    return {};
}

void CallsSdkAdapter::changeAudioDevice(const SDK::CallId&, AudioDeviceType, const std::string&)
{
    notAvailableYet("changeAudioDevice");
}

void CallsSdkAdapter::setSpeakerVolume(const SDK::CallId&, const calls::Volume&) { notAvailableYet("setSpeakerVolume"); }

bool CallsSdkAdapter::hasAnyCallModel() const { return m_facade->hasAnyCallModel(); }
SDK::CallId CallsSdkAdapter::getFirstCallId() const { return m_facade->getFirstCallId(); }
void CallsSdkAdapter::applyVideoSettings(const SDK::VideoSettings& settings) { m_facade->applyVideoSettings(settings); }

} // namespace Controllers

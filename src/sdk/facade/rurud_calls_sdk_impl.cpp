#include "sdk/facade/rurud_calls_sdk_impl.h"

#include <QDebug>

#include "foundation/assert.h"

namespace SDK {

namespace {

Models::CallModel* findCallModel(const CallId& callId)
{
    if (!rurud_calls_sdk::impl::core::SDKRegistry::hasModelsRegistry()) {
        return nullptr;
    }
    Models::ModelsRegistry& registry = Models::getModelsRegistryRef();
    if (!registry.hasCallStorage() || !registry.getCallStorageRef().hasCallModel(callId)) {
        return nullptr;
    }
    return &registry.getCallStorageRef().getCallModelRefByCallId(callId);
}

Models::CallModel* findCallModelByTicket(const CallConnectionTicket& ticket)
{
    Models::ModelsRegistry& registry = Models::getModelsRegistryRef();
    if (!registry.hasCallStorage() || !registry.getCallStorageRef().hasCallModelByTicket(ticket)) {
        return nullptr;
    }
    return &registry.getCallStorageRef().getCallModelRefByTicket(ticket);
}

} // namespace

// The call-model frame: a call id without a model files one report and the operation returns its
// default.
#define SDK_CALL_MODEL_OR_RETURN(model, callId, ...)                                                                             \
    Models::CallModel* model = findCallModel(callId);                                                                            \
    if (!model) {                                                                                                                \
        ::std_utils::assertFailed(::std_utils::assertStackTraceEnabled, "callStorage.hasCallModel(callId)",                      \
                                  BOOST_CURRENT_LOCATION, ::std_utils::defaultAssertHandler, "Expected existing CallModel");     \
        return __VA_ARGS__;                                                                                                      \
    }

// The configuration check of the SDK-wide switches.
#define SDK_CONFIG_OR_RETURN(config, ...)                                                                                        \
    std_utils::WeakPtr<SDKConfig> sdkConfigWeak = sdkConfig();                                                                   \
    SDKConfig* config = sdkConfigWeak.get();                                                                                     \
    if (!config) {                                                                                                               \
        ::std_utils::assertFailed(::std_utils::assertStackTraceEnabled, "sdkConfigWeak", BOOST_CURRENT_LOCATION,                 \
                                  ::std_utils::defaultAssertHandler, "No SDK config");                                           \
        return __VA_ARGS__;                                                                                                      \
    }

RurudCallsSDK::Impl::Impl(std_utils::SinglePtr<SDKConfig> config, SDKCallbacks callbacks,
                          std::shared_ptr<account::AccountManager> accountManager, std::unique_ptr<ApiAdapter> core,
                          std::shared_ptr<void> optionalHandle, std::unique_ptr<Builders::CallConnectorFactory> connectorFactory)
{
    m_modelsRegistry = std_utils::makeSingle<Models::ModelsRegistry>(std::move(config), std::move(accountManager),
                                                                     std::move(core), std::move(optionalHandle));
    m_controllersRegistry = std_utils::makeSingle<Controllers::ControllersRegistry>();
    init(std::move(callbacks), std::move(connectorFactory));
}

RurudCallsSDK::Impl::~Impl()
{
    // The controllers go before the models they work on.
    m_controllersRegistry = nullptr;
    m_modelsRegistry = nullptr;
}

void RurudCallsSDK::Impl::init(SDKCallbacks callbacks, std::unique_ptr<Builders::CallConnectorFactory> connectorFactory)
{
    if (!m_modelsRegistry) {
        CALLS_ASSERT_MSG(m_modelsRegistry, "ModelsRegistry must be alive");
        return;
    }
    if (!m_controllersRegistry) {
        CALLS_ASSERT_MSG(m_controllersRegistry, "ControllersRegistry must be alive");
        return;
    }
    m_modelsRegistry->init(std::move(callbacks));
    m_controllersRegistry->init(std::move(connectorFactory));
    Controllers::CallController* controller = m_controllersRegistry->getCallController();
    connect(controller, &Controllers::CallController::gotConnectionReady, this, &Impl::gotConnectionReady);
    connect(controller, &Controllers::CallController::gotConnectionError, this, &Impl::gotConnectionError);
    connect(controller, &Controllers::CallController::gotConnectionSuccess, this, &Impl::onConnectionSuccess);
}

void RurudCallsSDK::Impl::onConnectionSuccess(CallConnectionTicket ticket, CallId callId)
{
    connectToCallModel(callId);
    Q_EMIT gotCallAboutToStart(ticket, callId);
}

void RurudCallsSDK::Impl::connectToCallModel(CallId callId)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    connect(model, &Models::CallModel::gotCallConnected, this, &Impl::gotCallConnected);
    connect(model, &Models::CallModel::gotCallAcceptedByPeer, this, &Impl::gotCallAcceptedByPeer);
    connect(model, &Models::CallModel::gotCallOnHold, this, &Impl::gotCallOnHold);
    connect(model, &Models::CallModel::gotCallResumed, this, &Impl::gotCallResumed);
    connect(model, &Models::CallModel::gotCallEnded, this,
            [this](const CallId& id, const QString& errorText, const QString& errorCaption, bool isForAll) {
                Q_EMIT gotCallEnded(id, errorText, errorCaption, isForAll);
            });
    connect(model, &Models::CallModel::gotCallsSubscribed, this, [this, callId] { Q_EMIT gotCallsSubscribed(callId); });
    connect(model, &Models::CallModel::gotInternalJoinLinkChanged, this,
            [this, callId](const QString& link) { Q_EMIT gotInternalJoinLinkChanged(callId, link); });
    connect(model, &Models::CallModel::gotSwitchRoom, this, &Impl::gotSwitchRoom);
    connect(model, &Models::CallModel::gotWaitingHallStateChanged, this,
            [this, callId] { Q_EMIT gotWaitingHallStateChanged(callId); });
    connect(model, &Models::CallModel::gotForceFinishCall, this, &Impl::gotForceFinishCall);
    connect(model, &Models::CallModel::gotHandUpStateChanged, this,
            [this, callId](bool isUp) { Q_EMIT gotHandUpStateChanged(callId, isUp); });
    connect(model, &Models::CallModel::gotVideoFrame, this,
            [this, callId](const calls::VideoStreamKeyCommon& key, const circles::main_mem::Image& frame) {
                Q_EMIT gotVideoFrame(callId, key, frame);
            });
    connect(
        model->getParticipantsModel(), &Models::ParticipantsModel::gotUpdated, this,
        [this, callId](const std::vector<calls::ParticipantKeyCommon>& keys) { Q_EMIT gotParticipantsUpdated(callId, keys); });
    connect(model->getParticipantsModel(), &Models::ParticipantsModel::gotLeft, this,
            [this, callId](const calls::ParticipantKeyCommon& key) { Q_EMIT gotParticipantLeft(callId, key); });
    connect(model->getSelfParticipantModel(), &Models::SelfParticipantModel::gotSelfStateUpdated, this,
            [this, callId] { Q_EMIT gotSelfStateUpdated(callId); });
    connect(model->getRootParticipantList(), &Models::RootParticipantList::gotInRoomCountUpdated, this,
            [this, callId](RoomId roomId, std::size_t count) { Q_EMIT gotRoomParticipantsCountUpdated(callId, roomId, count); });
    connect(model->getRootParticipantList(), &Models::RootParticipantList::gotTotalWaitingCountUpdated, this,
            [this, callId](std::size_t count) { Q_EMIT gotTotalWaitingCountUpdated(callId, count); });
    connect(&model->getConversationModelRef(), &Models::ConversationModel::gotFeatureSetUpdated, this,
            [this, callId](bool addParty, bool record) { Q_EMIT gotCallFeatureSetChanged(callId, addParty, record); });
}

CallConnectionTicket RurudCallsSDK::Impl::createCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory,
                                                     CreateCallConnectionInfo info, CallSelectedArgs args)
{
    return m_registry.getControllersRegistry().getCallController()->create(std::move(key), std::move(factory), std::move(info),
                                                                           args);
}

CallConnectionTicket RurudCallsSDK::Impl::joinCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory,
                                                   JoinConnectionInfo info, CallSelectedArgs args)
{
    return m_registry.getControllersRegistry().getCallController()->joinCall(std::move(key), std::move(factory), std::move(info),
                                                                             args);
}

CallConnectionTicket RurudCallsSDK::Impl::handleIncomingCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory,
                                                             IncomingConnectionInfo info, CallSelectedArgs args)
{
    return m_registry.getControllersRegistry().getCallController()->handleIncoming(std::move(key), std::move(factory),
                                                                                   std::move(info), args);
}

void RurudCallsSDK::Impl::dropExternalCall(const CallId& callId, HangupReason reason, std::shared_ptr<ContractsFactory> factory)
{
    if (!factory) {
        CALLS_ASSERT(factory);
        return;
    }
    if (std::unique_ptr<FastCallHanguper> hanguper = factory->createFastCallHanguper()) {
        qInfo().noquote() << "RurudCallsSDK::Impl::dropExternalCall(): try to hangup via partner";
        hanguper->rip(callId, reason);
        return;
    }
    qInfo().noquote() << "RurudCallsSDK::Impl::dropExternalCall(): try to hangup via REST API";
    Models::getModelsRegistryRef().getApiAdapterRef().hangupIncomingCall(std::move(factory), callId,
                                                                         calls::toHangupIncomingReason(reason));
}

void RurudCallsSDK::Impl::setContractsFactory(std::shared_ptr<ContractsFactory> factory)
{
    Models::getModelsRegistryRef().getApiAdapterRef().setMetricsContractsFactory(std::move(factory));
}

void RurudCallsSDK::Impl::applyVideoSettings(const VideoSettings& settings)
{
    const CallId callId = Models::getModelsRegistryRef().getInternalSDKState().callId;
    if (callId.isEmpty() || !findCallModel(callId)) {
        return;
    }
    // The call's camera model takes the settings; the camera models come with the media models.
    qInfo() << "RurudCallsSDK::Impl::applyVideoSettings(): no camera model in call" << callId << "for camera"
            << QString::fromStdString(settings.camera.getDeviceId());
}

QString RurudCallsSDK::Impl::getInternalCallId() const { return Models::getModelsRegistryRef().getInternalSDKState().callId; }
void RurudCallsSDK::Impl::setInternalStateValue(int value) { Models::getModelsRegistryRef().getInternalSDKState().value = value; }
int RurudCallsSDK::Impl::getInternalStateValue() const { return Models::getModelsRegistryRef().getInternalSDKState().value; }

std::optional<std::pair<std::string, std::uint16_t>> RurudCallsSDK::Impl::getApiProxy() const
{
    return Models::getModelsRegistryRef().getApiAdapterRef().getApiProxy();
}

void RurudCallsSDK::Impl::setApiProxy(std::string host, std::uint16_t port)
{
    Models::getModelsRegistryRef().getApiAdapterRef().setApiProxy(std::move(host), port);
}

void RurudCallsSDK::Impl::resetApiProxy() { Models::getModelsRegistryRef().getApiAdapterRef().resetApiProxy(); }

void RurudCallsSDK::Impl::runConnection(CallConnectionTicket ticket)
{
    m_registry.getControllersRegistry().getCallController()->runConnection(ticket);
}

bool RurudCallsSDK::Impl::isConnected(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->isConnected();
}

bool RurudCallsSDK::Impl::hasAddParticipantFeature(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->getConversationModelRef().hasAddParticipantFeature();
}

bool RurudCallsSDK::Impl::hasRecordFeature(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->getConversationModelRef().hasRecordFeature();
}

bool RurudCallsSDK::Impl::isEnded(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, true)
    return model->isEnded() || model->isDeinitialized();
}

bool RurudCallsSDK::Impl::isDeinitialized(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, true)
    return model->isDeinitialized();
}

bool RurudCallsSDK::Impl::isHangupSent(CallId callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->isHangupSent();
}

account::AccountKey RurudCallsSDK::Impl::getAccountKey(CallId callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, account::AccountKey())
    return model->getAccountKey();
}

void RurudCallsSDK::Impl::deinitCallModel(CallId callId)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->deinit();
}

void RurudCallsSDK::Impl::deinit()
{
    if (!m_modelsRegistry) {
        CALLS_ASSERT_MSG(m_modelsRegistry, "ModelsRegistry must be alive");
        return;
    }
    m_registry.getControllersRegistry().getCallController()->deinit();
    m_modelsRegistry->deinit();
}

QString RurudCallsSDK::Impl::getFirstCallId() const
{
    const Models::ModelsRegistry& registry = Models::getModelsRegistryRef();
    const std::string* callId = registry.hasCallStorage() ? registry.getCallStorageRef().getFirstCallId() : nullptr;
    return callId ? QString::fromStdString(*callId) : QString();
}

QString RurudCallsSDK::Impl::getActiveCallId() const
{
    return Models::getModelsRegistryRef().getCommonStateModelRef().getActiveCallId();
}

bool RurudCallsSDK::Impl::hasCallModel(const CallId& callId) const { return findCallModel(callId) != nullptr; }

void RurudCallsSDK::Impl::removeCallModel(CallId callId)
{
    Models::ModelsRegistry& registry = Models::getModelsRegistryRef();
    if (registry.hasCallStorage()) {
        registry.getCallStorageRef().removeCallModel(callId);
    }
}

bool RurudCallsSDK::Impl::hasAnyCallModel() const
{
    const Models::ModelsRegistry& registry = Models::getModelsRegistryRef();
    return registry.hasCallStorage() && registry.getCallStorageRef().hasAnyCallModel();
}

void RurudCallsSDK::Impl::holdCall(CallConnectionTicket ticket)
{
    if (Models::CallModel* model = findCallModelByTicket(ticket)) {
        model->holdCall();
    }
}

void RurudCallsSDK::Impl::resumeCall(CallConnectionTicket ticket)
{
    if (Models::CallModel* model = findCallModelByTicket(ticket)) {
        model->resumeCall();
    }
}

void RurudCallsSDK::Impl::hangup(bool selfHangup, HangupReason reason, int endMessageKind, CallConnectionTicket ticket)
{
    if (Models::CallModel* model = findCallModelByTicket(ticket)) {
        model->setSelfHangup(selfHangup);
        model->hangup(reason, endMessageKind);
        return;
    }
    // Still being set up: the builder cancels the connection or hangs it up.
    m_registry.getControllersRegistry().getCallController()->scheduleCancel(ticket, reason);
}

bool RurudCallsSDK::Impl::isSelfHangup(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->isSelfHangup();
}

bool RurudCallsSDK::Impl::isHandUp(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->isHandUp();
}

void RurudCallsSDK::Impl::setHandUpState(const CallId& callId, bool raised)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->setHandUpState(raised);
}

void RurudCallsSDK::Impl::handDown(const CallId& callId)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->handDown();
}

void RurudCallsSDK::Impl::putAllHandsDown(const CallId& callId)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->putAllHandsDown();
}

void RurudCallsSDK::Impl::sendHandUpStateForParticipant(const CallId& callId, const calls::ParticipantKeyCommon& key, bool raised)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->sendHandUpStateForParticipant(key, raised);
}

void RurudCallsSDK::Impl::toggleHandUp(const CallId& callId)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->toggleHandUp();
}

void RurudCallsSDK::Impl::toggleMicrophoneIfNeeded(const CallId& callId, bool on)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->toggleMicrophoneIfNeeded(on);
}

void RurudCallsSDK::Impl::toggleMicrophoneIfPossibleInCall(const CallId& callId)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->toggleMicrophoneIfPossible();
}

bool RurudCallsSDK::Impl::isMicrophoneOn(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->getDevicesModelRef().isMicrophoneOn();
}

MicrophoneMuteState RurudCallsSDK::Impl::getMicrophoneMute(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, MicrophoneMuteState::MUTED)
    return model->getDevicesModelRef().getMicrophoneMute();
}

bool RurudCallsSDK::Impl::isMicrophoneToggleAllowed(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->getDevicesModelRef().isMicrophoneToggleAllowed();
}

void RurudCallsSDK::Impl::call(const CallId& callId, const EntityIdSet& entities)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->call(entities);
}

void RurudCallsSDK::Impl::forceFinishCall(const CallId& callId, bool selfHangup)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->setSelfHangup(selfHangup);
    model->forceFinishCall();
}

void RurudCallsSDK::Impl::requestForceFinishCall(const CallId& callId, bool selfHangup)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->setSelfHangup(selfHangup);
    model->requestForceFinishCall();
}

void RurudCallsSDK::Impl::setHangupSent(const CallId& callId, bool sent)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->setHangupSent(sent);
}

void RurudCallsSDK::Impl::setIsWaitingHall(const CallId& callId, bool isWaitingHall)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->setIsWaitingHall(isWaitingHall);
}

bool RurudCallsSDK::Impl::isWaitingHall(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->isWaitingHall();
}

void RurudCallsSDK::Impl::setRingSoundOnShow(const CallId& callId, bool ring)
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->setRingSoundOnShow(ring);
}

bool RurudCallsSDK::Impl::isRingOnShow(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->isRingOnShow();
}

bool RurudCallsSDK::Impl::isCallsSubscribed(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->isCallsSubscribed();
}

std::chrono::seconds RurudCallsSDK::Impl::getCallTimeElapsed(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, std::chrono::seconds(0))
    return model->getCallTimeElapsed();
}

QString RurudCallsSDK::Impl::getCapabilities() const { return Models::getModelsRegistryRef().getCapabilities(); }

QString RurudCallsSDK::Impl::getCapabilitiesOf(const CapabilityFlags& flags) const { return capabilitiesText(flags); }

std_utils::WeakPtr<SDKConfig> RurudCallsSDK::Impl::sdkConfig() const { return Models::getModelsRegistryRef().getSDKConfig(); }

void RurudCallsSDK::Impl::setAecEnabled(bool enabled)
{
    SDK_CONFIG_OR_RETURN(config)
    config->audio.aecEnabled = enabled;
}

bool RurudCallsSDK::Impl::getAecEnabled() const
{
    SDK_CONFIG_OR_RETURN(config, true)
    return config->audio.aecEnabled.valueOr(true);
}

void RurudCallsSDK::Impl::setSystemAgcEnabled(bool enabled)
{
    SDK_CONFIG_OR_RETURN(config)
    config->audio.systemAgcEnabled = enabled;
}

bool RurudCallsSDK::Impl::getSystemAgcEnabled() const
{
    SDK_CONFIG_OR_RETURN(config, false)
    return config->audio.systemAgcEnabled.valueOr(false);
}

void RurudCallsSDK::Impl::setAudioUnitMacEnabled(bool enabled)
{
    SDK_CONFIG_OR_RETURN(config)
    config->audio.audioUnitMacEnabled = enabled;
}

bool RurudCallsSDK::Impl::getAudioUnitMacEnabled() const
{
    SDK_CONFIG_OR_RETURN(config, false)
    return config->audio.audioUnitMacEnabled;
}

void RurudCallsSDK::Impl::setAudioUnitMacConfig(const std::optional<calls::AudioUnitMacConfig>& value)
{
    SDK_CONFIG_OR_RETURN(config)
    config->audio.audioUnitMacConfig = value;
}

const std::optional<calls::AudioUnitMacConfig>& RurudCallsSDK::Impl::getAudioUnitMacConfig() const
{
    static const std::optional<calls::AudioUnitMacConfig> none;
    SDK_CONFIG_OR_RETURN(config, none)
    return config->audio.audioUnitMacConfig;
}

void RurudCallsSDK::Impl::setDereverberationMode(DereverberationModeConf mode)
{
    SDK_CONFIG_OR_RETURN(config)
    const char* key = config->audio.dereverberationModeEnum.valueToKey(static_cast<int>(mode));
    if (!key) {
        qWarning() << "RurudCallsSDK::Impl::setDereverberationMode(): no mode" << static_cast<int>(mode) << ", kept as it was";
        return;
    }
    config->audio.dereverberationMode = QVariant(QString::fromLatin1(key));
}

DereverberationModeConf RurudCallsSDK::Impl::getDereverberationMode() const
{
    SDK_CONFIG_OR_RETURN(config, DereverberationModeConf::AUTO)
    bool found = false;
    const QByteArray key = config->audio.dereverberationMode.toString().toLatin1();
    const int value = config->audio.dereverberationModeEnum.keyToValue(key.constData(), &found);
    return found ? static_cast<DereverberationModeConf>(value) : DereverberationModeConf::AUTO;
}

void RurudCallsSDK::Impl::setInboundNisqaEnabled(bool enabled)
{
    SDK_CONFIG_OR_RETURN(config)
    config->audio.inboundNisqaEnabled = enabled;
}

bool RurudCallsSDK::Impl::getInboundNisqaEnabled() const
{
    SDK_CONFIG_OR_RETURN(config, false)
    return config->audio.inboundNisqaEnabled;
}

void RurudCallsSDK::Impl::setDnsOptEnabled(bool enabled)
{
    SDK_CONFIG_OR_RETURN(config)
    config->dnsOptEnabled = enabled;
}

bool RurudCallsSDK::Impl::getDnsOptEnabled() const
{
    SDK_CONFIG_OR_RETURN(config, false)
    return config->dnsOptEnabled;
}

void RurudCallsSDK::Impl::setCapabilitySwitch(bool SDKConfig::*field, bool enabled)
{
    SDK_CONFIG_OR_RETURN(config)
    if (config->*field == enabled) {
        return;
    }
    config->*field = enabled;
    Q_EMIT gotCapabilitiesChanged(getCapabilities());
}

void RurudCallsSDK::Impl::setHoldFeatureEnabled(bool enabled) { setCapabilitySwitch(&SDKConfig::holdEnabled, enabled); }
void RurudCallsSDK::Impl::setWaitForAdminEnabled(bool enabled) { setCapabilitySwitch(&SDKConfig::waitForAdminEnabled, enabled); }
void RurudCallsSDK::Impl::allowP2PRelay(bool allowed) { setCapabilitySwitch(&SDKConfig::p2pRelayAllowed, allowed); }

bool RurudCallsSDK::Impl::getWaitForAdminEnabled() const
{
    SDK_CONFIG_OR_RETURN(config, false)
    return config->waitForAdminEnabled;
}

bool RurudCallsSDK::Impl::isNewSharingPipelineEnabled() const
{
    SDK_CONFIG_OR_RETURN(config, false)
    return config->debug.newSharingPipelineEnabled.valueOr(false);
}

void RurudCallsSDK::Impl::setNewSharingPipelineEnabled(bool enabled)
{
    SDK_CONFIG_OR_RETURN(config)
    config->debug.newSharingPipelineEnabled = enabled;
    // The sharing controller and the calls' sharing models come with the sharing feature.
}

void RurudCallsSDK::Impl::setNetworkTransportPreference(TransportPreference preference)
{
    SDK_CONFIG_OR_RETURN(config)
    config->transportPreference = preference;
}

void RurudCallsSDK::Impl::enableIceRenomination(bool enabled)
{
    SDK_CONFIG_OR_RETURN(config)
    config->iceRenominationEnabled = enabled;
}

void RurudCallsSDK::Impl::enableTransparentAudio(bool enabled)
{
    SDK_CONFIG_OR_RETURN(config)
    config->transparentAudioEnabled = enabled;
}

void RurudCallsSDK::Impl::enableSimulcast(bool enabled)
{
    SDK_CONFIG_OR_RETURN(config)
    config->simulcastEnabled = enabled;
}

ParticipantInfoPtr RurudCallsSDK::Impl::peekParticipantInfo(const CallId& callId, const EntityId& entityId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, nullptr)
    return model->getParticipantsModel()->peekParticipantInfo(entityId);
}

bool RurudCallsSDK::Impl::contains(const CallId& callId, const EntityId& entityId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->getParticipantsModel()->contains(entityId);
}

std::vector<calls::ParticipantKeyCommon> RurudCallsSDK::Impl::getParticipantsInCall(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, {})
    return model->getParticipantsModel()->getParticipantsInCall();
}

std::size_t RurudCallsSDK::Impl::getParticipantsInCallSize(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, 0)
    return model->getParticipantsModel()->getParticipantsInCallSize();
}

std::size_t RurudCallsSDK::Impl::getParticipantsInCallMaxSize(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, 0)
    return model->getParticipantsInCallMaxSize();
}

ParticipantInfoPtr RurudCallsSDK::Impl::getParticipantInfo(const CallId& callId, const ParticipantKey& key) const
{
    Models::CallModel* model = findCallModel(callId);
    return model ? model->getParticipantsModel()->getParticipantInfo(key) : nullptr;
}

ParticipantInfoPtr RurudCallsSDK::Impl::peekParticipantInfoByKey(const CallId& callId, const ParticipantKey& key) const
{
    Models::CallModel* model = findCallModel(callId);
    return model ? model->getParticipantsModel()->peekParticipantInfo(key) : nullptr;
}

void RurudCallsSDK::Impl::queryParticipantsInfo(const CallId& callId, const Models::ParticipantsModel::KeyGenerator& keys,
                                                std::size_t count, bool force) const
{
    if (Models::CallModel* model = findCallModel(callId)) {
        model->getParticipantsModel()->queryParticipantsInfo(keys, count, force);
    }
}

ParticipantStatePtr RurudCallsSDK::Impl::getParticipantState(const CallId& callId, const ParticipantKey& key) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, nullptr)
    return model->getRootParticipantList()->getParticipantState(key);
}

void RurudCallsSDK::Impl::enumerateParticipantStates(const CallId& callId, RoomId roomId,
                                                     Models::ParticipantList::StateVisitor fun) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId)
    model->getRootParticipantList()->getOrCreateRoomList(roomId)->enumerateStates(std::move(fun));
}

ParticipantKeySet RurudCallsSDK::Impl::getRoomParticipants(const CallId& callId, RoomId roomId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, {})
    return model->getRootParticipantList()->getRoomParticipants(roomId);
}

std::size_t RurudCallsSDK::Impl::getTotalWaitingCount(const CallId& callId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, 0)
    return model->getRootParticipantList()->getTotalWaitingCount();
}

std::size_t RurudCallsSDK::Impl::getRoomParticipantsCount(const CallId& callId, RoomId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, 0)
    return model->getCurrentRoomParticipantList()->getInCallCount();
}

std::size_t RurudCallsSDK::Impl::getRoomOthersHandsUpCount(const CallId& callId, RoomId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, 0)
    return model->getCurrentRoomParticipantList()->getOthersHandsUpCount();
}

bool RurudCallsSDK::Impl::isTalkingInRoom(const CallId& callId, RoomId, const ParticipantKey& key) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, false)
    return model->getCurrentRoomParticipantList()->isTalking(key);
}

ParticipantKey RurudCallsSDK::Impl::findNotMeInRoom(const CallId& callId, RoomId) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, {})
    return model->getCurrentRoomParticipantList()->findNotMe();
}

ParticipantStatePtr RurudCallsSDK::Impl::getRoomParticipantState(const CallId& callId, RoomId, const ParticipantKey& key) const
{
    SDK_CALL_MODEL_OR_RETURN(model, callId, nullptr)
    return model->getCurrentRoomParticipantList()->getParticipantState(key);
}

} // namespace SDK

#pragma once

#include <QObject>

#include "foundation/single_ptr.h"
#include "sdk/builders/call_controller.h"
#include "sdk/facade/rurud_calls_sdk.h"
#include "sdk/models/models_registry.h"

namespace SDK {

// The implementation behind the facade: owns the two registries, relays the controllers' and the
// call models' events as its signals with the call id, and serves the operations.
class RurudCallsSDK::Impl : public QObject, public Controllers::ControllerBase {
    Q_OBJECT

public:
    Impl(std_utils::SinglePtr<SDKConfig> config, SDKCallbacks callbacks, std::shared_ptr<account::AccountManager> accountManager,
         std::unique_ptr<ApiAdapter> core, std::shared_ptr<void> optionalHandle,
         std::unique_ptr<Builders::CallConnectorFactory> connectorFactory);
    ~Impl() override;

    CallConnectionTicket createCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory,
                                    CreateCallConnectionInfo info, CallSelectedArgs args);
    CallConnectionTicket joinCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory, JoinConnectionInfo info,
                                  CallSelectedArgs args);
    CallConnectionTicket handleIncomingCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory,
                                            IncomingConnectionInfo info, CallSelectedArgs args);
    void dropExternalCall(const CallId& callId, HangupReason reason, std::shared_ptr<ContractsFactory> factory);
    void setContractsFactory(std::shared_ptr<ContractsFactory> factory);
    void applyVideoSettings(const VideoSettings& settings);

    QString getInternalCallId() const;
    void setInternalStateValue(int value);
    int getInternalStateValue() const;
    std::optional<std::pair<std::string, std::uint16_t>> getApiProxy() const;
    void setApiProxy(std::string host, std::uint16_t port);
    void resetApiProxy();
    void runConnection(CallConnectionTicket ticket);
    bool isConnected(const CallId& callId) const;
    bool hasAddParticipantFeature(const CallId& callId) const;
    bool hasRecordFeature(const CallId& callId) const;
    bool isEnded(const CallId& callId) const;
    bool isDeinitialized(const CallId& callId) const;
    bool isHangupSent(CallId callId) const;
    account::AccountKey getAccountKey(CallId callId) const;
    void deinitCallModel(CallId callId);
    // Tears the whole SDK down: the builder, every call model, then the call storage.
    void deinit();
    QString getFirstCallId() const;
    QString getActiveCallId() const;
    bool hasCallModel(const CallId& callId) const;
    void removeCallModel(CallId callId);

    bool hasAnyCallModel() const;
    void holdCall(CallConnectionTicket ticket);
    void resumeCall(CallConnectionTicket ticket);
    void hangup(bool selfHangup, HangupReason reason, int endMessageKind, CallConnectionTicket ticket);
    bool isSelfHangup(const CallId& callId) const;
    bool isHandUp(const CallId& callId) const;
    void setHandUpState(const CallId& callId, bool raised);
    void handDown(const CallId& callId);
    void putAllHandsDown(const CallId& callId);
    void sendHandUpStateForParticipant(const CallId& callId, const calls::ParticipantKeyCommon& key, bool raised);
    void toggleHandUp(const CallId& callId);
    void toggleMicrophoneIfNeeded(const CallId& callId, bool on);
    void toggleMicrophoneIfPossibleInCall(const CallId& callId);
    bool isMicrophoneOn(const CallId& callId) const;
    MicrophoneMuteState getMicrophoneMute(const CallId& callId) const;
    bool isMicrophoneToggleAllowed(const CallId& callId) const;
    void call(const CallId& callId, const EntityIdSet& entities);
    void forceFinishCall(const CallId& callId, bool selfHangup);
    void requestForceFinishCall(const CallId& callId, bool selfHangup);
    void setHangupSent(const CallId& callId, bool sent);
    void setIsWaitingHall(const CallId& callId, bool isWaitingHall);
    bool isWaitingHall(const CallId& callId) const;
    void setRingSoundOnShow(const CallId& callId, bool ring);
    bool isRingOnShow(const CallId& callId) const;
    bool isCallsSubscribed(const CallId& callId) const;
    std::chrono::seconds getCallTimeElapsed(const CallId& callId) const;

    // Participants in the call.
    ParticipantInfoPtr peekParticipantInfo(const CallId& callId, const EntityId& entityId) const;
    bool contains(const CallId& callId, const EntityId& entityId) const;
    std::vector<calls::ParticipantKeyCommon> getParticipantsInCall(const CallId& callId) const;
    std::size_t getParticipantsInCallSize(const CallId& callId) const;
    std::size_t getParticipantsInCallMaxSize(const CallId& callId) const;
    // These three answer their default for an unknown call without a report.
    ParticipantInfoPtr getParticipantInfo(const CallId& callId, const ParticipantKey& key) const;
    ParticipantInfoPtr peekParticipantInfoByKey(const CallId& callId, const ParticipantKey& key) const;
    void queryParticipantsInfo(const CallId& callId, const Models::ParticipantsModel::KeyGenerator& keys, std::size_t count,
                               bool force) const;

    // Participants of the rooms. The operations that take a room id and say "current" answer for
    // the room the user is in, whatever room is named.
    ParticipantStatePtr getParticipantState(const CallId& callId, const ParticipantKey& key) const;
    void enumerateParticipantStates(const CallId& callId, RoomId roomId, Models::ParticipantList::StateVisitor fun) const;
    ParticipantKeySet getRoomParticipants(const CallId& callId, RoomId roomId) const;
    std::size_t getTotalWaitingCount(const CallId& callId) const;
    std::size_t getRoomParticipantsCount(const CallId& callId, RoomId currentRoom) const;
    std::size_t getRoomOthersHandsUpCount(const CallId& callId, RoomId currentRoom) const;
    bool isTalkingInRoom(const CallId& callId, RoomId currentRoom, const ParticipantKey& key) const;
    ParticipantKey findNotMeInRoom(const CallId& callId, RoomId currentRoom) const;
    ParticipantStatePtr getRoomParticipantState(const CallId& callId, RoomId currentRoom, const ParticipantKey& key) const;

    QString getCapabilities() const;
    QString getCapabilitiesOf(const CapabilityFlags& flags) const;

    void setAecEnabled(bool enabled);
    bool getAecEnabled() const;
    void setSystemAgcEnabled(bool enabled);
    bool getSystemAgcEnabled() const;
    void setAudioUnitMacEnabled(bool enabled);
    bool getAudioUnitMacEnabled() const;
    void setAudioUnitMacConfig(const std::optional<calls::AudioUnitMacConfig>& config);
    const std::optional<calls::AudioUnitMacConfig>& getAudioUnitMacConfig() const;
    // Kept by the mode's name; a value without a name leaves the stored mode as it was.
    void setDereverberationMode(DereverberationModeConf mode);
    // AUTO when the stored name is no mode's.
    DereverberationModeConf getDereverberationMode() const;
    void setInboundNisqaEnabled(bool enabled);
    bool getInboundNisqaEnabled() const;
    void setDnsOptEnabled(bool enabled);
    bool getDnsOptEnabled() const;
    void setHoldFeatureEnabled(bool enabled);
    bool isNewSharingPipelineEnabled() const;
    void setNewSharingPipelineEnabled(bool enabled);
    void setWaitForAdminEnabled(bool enabled);
    bool getWaitForAdminEnabled() const;
    void setNetworkTransportPreference(TransportPreference preference);
    void enableIceRenomination(bool enabled);
    void enableTransparentAudio(bool enabled);
    void allowP2PRelay(bool allowed);
    void enableSimulcast(bool enabled);

Q_SIGNALS:
    void gotConnectionReady(SDK::CallConnectionTicket ticket);
    void gotCallAboutToStart(SDK::CallConnectionTicket ticket, SDK::CallId callId);
    void gotConnectionError(SDK::CallConnectionTicket ticket, SDK::Error error);
    void gotCallConnected(SDK::CallId callId);
    void gotCallAcceptedByPeer(SDK::CallId callId, bool supportAddParticipant);
    void gotCallFeatureSetChanged(SDK::CallId callId, bool addParticipant, bool record);
    void gotCapabilitiesChanged(QString capabilities);
    void gotRoomParticipantsCountUpdated(SDK::CallId callId, SDK::RoomId roomId, std::size_t count);
    void gotMicrophoneStateChanged(SDK::CallId callId);
    void gotSpeakerVolumeUpdated(SDK::CallId callId, SDK::Volume volume);
    void gotScreenShareStopped(SDK::CallId callId);
    void gotScreenshareAboutToStart(SDK::CallId callId);
    void gotCameraAdded(SDK::GenericCameraInfo cameraInfo);
    void gotCameraDeleted(SDK::GenericCameraInfo cameraInfo);
    void gotSelfStateUpdated(SDK::CallId callId);
    void gotInCallCameraSwitched(SDK::CallId callId);
    void gotCameraStreamStarted(SDK::CameraStreamId cameraStreamId, SDK::GenericCameraInfo cameraInfo,
                                SDK::GenericCameraViewSettings cameraParameters);
    void gotCameraStreamStopped(SDK::CameraStreamId cameraStreamId, SDK::GenericCameraInfo cameraInfo);
    void gotInternalJoinLinkChanged(SDK::CallId callId, QString link);
    void gotCameraStreamEnabledInCall(SDK::CallId callId, SDK::CameraStreamId cameraStreamId, bool enabled);
    void gotCallOnHold(SDK::CallId callId, bool holdByMe);
    void gotCallResumed(SDK::CallId callId);
    void gotCallEnded(SDK::CallId callId, QString errorText = QString(), QString errorCaption = QString(), bool isForAll = false);
    void gotVideoFrame(SDK::CallId callId, calls::VideoStreamKeyCommon key, circles::main_mem::Image frame);
    void gotHandLowered(SDK::CallId callId);
    // Only the implementation's.
    void gotCallsSubscribed(SDK::CallId callId);
    void gotSwitchRoom(SDK::CallId callId, std::optional<SDK::RoomId> roomId);
    void gotWaitingHallStateChanged(SDK::CallId callId);
    void gotForceFinishCall(SDK::CallId callId);
    void gotHandUpStateChanged(SDK::CallId callId, bool isUp);
    void gotParticipantsUpdated(SDK::CallId callId, std::vector<calls::ParticipantKeyCommon> keys);
    void gotParticipantLeft(SDK::CallId callId, calls::ParticipantKeyCommon key);
    void gotTotalWaitingCountUpdated(SDK::CallId callId, size_t count);

private:
    void init(SDKCallbacks callbacks, std::unique_ptr<Builders::CallConnectorFactory> connectorFactory);
    void onConnectionSuccess(CallConnectionTicket ticket, CallId callId);
    void connectToCallModel(CallId callId);
    // The config for one switch, or an empty reference after the "No SDK config" report.
    std_utils::WeakPtr<SDKConfig> sdkConfig() const;
    void setCapabilitySwitch(bool SDKConfig::*field, bool enabled);

    std_utils::SinglePtr<Models::ModelsRegistry> m_modelsRegistry;
    std_utils::SinglePtr<Controllers::ControllersRegistry> m_controllersRegistry;
};

} // namespace SDK

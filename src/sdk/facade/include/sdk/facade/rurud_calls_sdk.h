#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/common.h>

#include "foundation/single_ptr.h"
#include "sdk/account/account_manager.h"
#include "sdk/adaptor/api_adapter.h"
#include "sdk/builders/call_connectors.h"
#include "sdk/models/microphone_mute_state.h"
#include "sdk/models/participants_model.h"
#include "sdk/models/root_participant_list.h"
#include "sdk/types/call_types.h"
#include "sdk/types/sdk_config.h"
#include "settings/audio_device_settings.h"

namespace SDK {

using RoomId = std::int64_t;
using Volume = calls::Volume;
using CameraStreamId = std::int64_t;
// How media avoids or prefers a VPN; the calls core reads it when it sets up a call's transport.
using TransportPreference = std::int32_t;
using DereverberationModeConf = admgr::DereverberationModeConf;

// The calls SDK facade: every operation forwards to the implementation's operation of the same
// name, and the implementation's events arrive as its signals. One per process, main thread.
class RurudCallsSDK : public QObject {
    Q_OBJECT

public:
    class Impl;

    // The core stands in for the calls core (the per-call adaptors and the REST side); the
    // connector factory is for tests, which build calls over their own connectors.
    RurudCallsSDK(std_utils::SinglePtr<SDKConfig> config, SDKCallbacks callbacks,
                  std::shared_ptr<account::AccountManager> accountManager, std::unique_ptr<ApiAdapter> core,
                  std::shared_ptr<void> optionalHandle = {},
                  std::unique_ptr<Builders::CallConnectorFactory> connectorFactory = nullptr);
    ~RurudCallsSDK() override;

    // The calls core's logging, process-wide: its default logger "sdk" over these sinks, and its
    // levels (those of the calls core, of WebRTC and of the codecs).
    static void initLogging(const std::vector<spdlog::sink_ptr>& sinks);
    static void setInternalLogLevel(int level);
    static void setWebRtcLogLevel(int level);
    static void setCodecsLogLevel(int level);

    // Call set-up.
    CallConnectionTicket createCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory,
                                    CreateCallConnectionInfo info, CallSelectedArgs args);
    CallConnectionTicket joinCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory, JoinConnectionInfo info,
                                  CallSelectedArgs args);
    CallConnectionTicket handleIncomingCall(account::AccountKey key, std::shared_ptr<ContractsFactory> factory,
                                            IncomingConnectionInfo info, CallSelectedArgs args);
    void dropExternalCall(const CallId& callId, HangupReason reason, std::shared_ptr<ContractsFactory> factory);
    void setContractsFactory(std::shared_ptr<ContractsFactory> factory);
    void applyVideoSettings(const VideoSettings& settings);

    // Call state queries.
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
    QString getFirstCallId() const;
    QString getActiveCallId() const;
    bool hasCallModel(const CallId& callId) const;
    void removeCallModel(CallId callId);

    // Call control and raised hands.
    bool hasAnyCallModel() const;
    void holdCall(CallConnectionTicket ticket);
    void resumeCall(CallConnectionTicket ticket);
    void hangup(bool selfHangup, HangupReason reason, int endMessageKind, CallConnectionTicket ticket);
    bool isSelfHangup(const CallId& callId) const;
    void putAllHandsDown(const CallId& callId);
    void sendHandUpStateForParticipant(const CallId& callId, const calls::ParticipantKeyCommon& key, bool raised);
    void toggleHandUp(const CallId& callId);
    void toggleMicrophoneIfNeeded(const CallId& callId, bool on);
    void toggleMicrophoneIfPossibleInCall(const CallId& callId);
    bool isMicrophoneOn(const CallId& callId) const;
    MicrophoneMuteState getMicrophoneMute(const CallId& callId) const;
    bool isMicrophoneToggleAllowed(const CallId& callId) const;

    // Participants.
    std::size_t getParticipantsInCallSize(const CallId& callId) const;
    ParticipantInfoPtr peekParticipantInfo(const CallId& callId, const EntityId& entityId) const;
    ParticipantInfoPtr peekParticipantInfoByKey(const CallId& callId, const ParticipantKey& key) const;
    void queryParticipantsInfo(const CallId& callId, const Models::ParticipantsModel::KeyGenerator& keys, std::size_t count,
                               bool force) const;
    // For any container of participant keys.
    template <class Keys>
    void queryParticipantsInfo(const QString& callId, const Keys& keys, bool force) const
    {
        auto it = std::begin(keys);
        queryParticipantsInfo(
            callId, [&it]() -> const calls::ParticipantKeyCommon& { return *it++; }, std::size(keys), force);
    }
    ParticipantStatePtr getParticipantState(const CallId& callId, const ParticipantKey& key) const;
    ParticipantKeySet getRoomParticipants(const CallId& callId, RoomId roomId) const;
    std::size_t getTotalWaitingCount(const CallId& callId) const;
    std::size_t getRoomParticipantsCount(const CallId& callId, RoomId roomId) const;
    ParticipantKey findNotMeInRoom(const CallId& callId, RoomId roomId) const;
    ParticipantStatePtr getRoomParticipantState(const CallId& callId, RoomId roomId, const ParticipantKey& key) const;

    // Capabilities.
    QString getCapabilities() const;
    QString getCapabilitiesOf(const CapabilityFlags& flags) const;

    // SDK-wide switches.
    void setAecEnabled(bool enabled);
    bool getAecEnabled() const;
    void setSystemAgcEnabled(bool enabled);
    bool getSystemAgcEnabled() const;
    void setAudioUnitMacEnabled(bool enabled);
    void setAudioUnitMacConfig(const std::optional<calls::AudioUnitMacConfig>& config);
    void setDereverberationMode(DereverberationModeConf mode);
    void setInboundNisqaEnabled(bool enabled);
    void setDnsOptEnabled(bool enabled);
    void setHoldFeatureEnabled(bool enabled);
    bool isNewSharingPipelineEnabled() const;
    void setNewSharingPipelineEnabled(bool enabled);
    void setWaitForAdminEnabled(bool enabled);
    void setNetworkTransportPreference(TransportPreference preference);
    void enableIceRenomination(bool enabled);
    void enableTransparentAudio(bool enabled);
    void allowP2PRelay(bool allowed);
    void enableSimulcast(bool enabled);

    Impl& impl() { return *m_impl; }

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
    void gotParticipantsUpdated(SDK::CallId callId, std::vector<calls::ParticipantKeyCommon> keys);
    void gotParticipantLeft(SDK::CallId callId, calls::ParticipantKeyCommon key);
    void gotTotalWaitingCountUpdated(SDK::CallId callId, size_t count);

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace SDK

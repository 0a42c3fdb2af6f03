#pragma once

#include <memory>

#include "controller/calls_sdk_port.h"
#include "sdk/facade/rurud_calls_sdk.h"

namespace Controllers {

// The application controller's view of the calls SDK facade. Calls are created, joined, taken and
// dropped with the service's contracts. The operations of the facade's later families answer
// their defaults and log that they are not available yet.
class CallsSdkAdapter final : public ICallsSdk {
    Q_OBJECT

public:
    CallsSdkAdapter(std_utils::SinglePtr<SDK::RurudCallsSDK> facade, std::shared_ptr<SDK::ContractsFactory> contractsFactory);
    ~CallsSdkAdapter() override;

    SDK::RurudCallsSDK& facade() { return *m_facade; }

    SDK::CallConnectionTicket createCall(const AccountKey& account, const CreateConnectionInfo& info,
                                         SelectedMedia media) override;
    SDK::CallConnectionTicket joinCall(const AccountKey& account, const JoinConnectionInfo& info, SelectedMedia media) override;
    void runConnection(const SDK::CallConnectionTicket& ticket) override;
    void hangup(const SDK::CallConnectionTicket& ticket, bool forceFinish, HangupReason reason,
                std::int32_t localReason) override;
    SDK::CallConnectionTicket handleIncomingCall(const AccountKey& account, const IncomingConnectionInfo& info,
                                                 SelectedMedia media) override;
    void dropExternalCall(const SDK::CallId& callId, HangupReason reason) override;
    void holdCall(const SDK::CallConnectionTicket& ticket) override;
    void resumeCall(const SDK::CallConnectionTicket& ticket) override;

    bool isEnded(const SDK::CallId& callId) const override;
    bool isConnected(const SDK::CallId& callId) const override;
    bool isSelfHangup(const SDK::CallId& callId) const override;
    bool hasAddParticipantFeature(const SDK::CallId& callId) const override;
    bool hasRecordFeature(const SDK::CallId& callId) const override;
    bool isMicrophoneOn(const SDK::CallId& callId) const override;
    bool isInCallCameraOn(const SDK::CallId& callId) const override;
    std::size_t getParticipantsInCallSize(const SDK::CallId& callId) const override;
    SelfParticipantState getSelfParticipantState(const SDK::CallId& callId) const override;
    bool hasCallModel(const SDK::CallId& callId) const override;
    void setAddParticipantAllowed(const SDK::CallId& callId) override;
    std::optional<std::int32_t> otherParticipantStatusInRoom(const SDK::CallId& callId, std::int64_t roomId) const override;
    void eraseCallModel(const SDK::CallId& callId) override;
    void resetStatEventsReceiver() override;
    void resetCallAuthManager(std::shared_ptr<SDK::ContractsFactory> contractsFactory) override;
    QString getCapabilities() const override;
    QString getCapabilities(const CapabilityFlags& flags) const override;

    void enableIceRenomination(bool enabled) override;
    void enableSimulcast(bool enabled) override;
    void setNetworkTransportPreference(TransportPreference preference) override;
    void enableTransparentAudio(bool enabled) override;
    void allowP2PRelay(bool allowed) override;
    void setAudioUnitMacConfig(const std::optional<calls::AudioUnitMacConfig>& config) override;
    void setAudioUnitMacEnabled(bool enabled) override;
    void setWaitForAdminEnabled(bool enabled) override;
    void setSystemAgcEnabled(bool enabled) override;
    void setAecEnabled(bool enabled) override;
    void setInboundNisqaEnabled(bool enabled) override;
    void setDnsOptEnabled(bool enabled) override;
    void setHoldFeatureEnabled(bool enabled) override;
    void setNewSharingPipelineEnabled(bool enabled) override;
    SDK::CallId activeCallId() const override;

    void toggleMicrophoneIfNeeded(const SDK::CallId& callId, bool on) override;
    void toggleCameraIfNeeded(const SDK::CallId& callId, bool on) override;
    SDK::CameraStreamId getCameraStreamId(const SDK::CallId& callId) const override;
    SDK::GenericCameraInfo getActiveCameraInfo(const SDK::CallId& callId) const override;
    SDK::GenericCameraInfo getCameraById(const std::string& deviceId) const override;
    SDK::GenericCameraInfo getCameraByName(const std::string& deviceName) const override;
    void switchInCallCamera(const SDK::CallId& callId, const SDK::GenericCameraInfo& camera) override;
    std::vector<SDK::GenericCameraInfo> getAvailableCamerasList() const override;
    std::vector<AudioDeviceInfo> getDevicesByType(const SDK::CallId& callId, AudioDeviceType type) const override;
    void changeAudioDevice(const SDK::CallId& callId, AudioDeviceType type, const std::string& deviceId) override;
    void setSpeakerVolume(const SDK::CallId& callId, const calls::Volume& volume) override;
    bool hasAnyCallModel() const override;
    SDK::CallId getFirstCallId() const override;
    void applyVideoSettings(const SDK::VideoSettings& settings) override;

private:
    std_utils::SinglePtr<SDK::RurudCallsSDK> m_facade;
    std::shared_ptr<SDK::ContractsFactory> m_contractsFactory;
};

} // namespace Controllers

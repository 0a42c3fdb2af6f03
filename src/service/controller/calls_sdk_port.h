#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "calls/call_state.h"
#include "controller/audio_device_port.h"
#include "core/types/config/audio_options.h"
#include "ipc/sdk_types.h"
#include "sdk/contracts/contracts_factory.h"
#include "sdk/contracts/sdk_error.h"
#include "settings/audio_device_settings.h"
#include "settings/camera_types.h"

// The calls SDK facade and the account manager as the application controller uses them. The
// facade and the account layer live in their own module; an adapter binds them to these views.
namespace Controllers {

// An account of the calls SDK, by its key.
using AccountKey = QString;

// Error codes of a failed call connection: the calls SDK's error kinds; a code outside them may still
// arrive.
using CallErrorCode = SDK::ErrorType;

// The error of a failed call connection.
struct CallError {
    std::int32_t code = 0;
};

// A user as a call participant: kind 1 for a user; kind 0 (or an empty value) is unusable.
struct UserEntityId {
    std::int32_t kind = 0;
    QString value;

    // A non-empty text is a user id; an empty one gives the unusable id.
    static UserEntityId fromString(const QString& text) { return text.isEmpty() ? UserEntityId{} : UserEntityId{1, text}; }
    bool isUsable() const { return kind != 0 && !value.isEmpty(); }

    friend bool operator==(const UserEntityId&, const UserEntityId&) = default;
};

struct SelectedMedia {
    bool microOn = false;
    bool cameraOn = false;

    friend bool operator==(const SelectedMedia&, const SelectedMedia&) = default;
};

struct JoinByLink {
    QString link;
};

struct JoinFast {
    QString conversationId;
    QString internalCallerParams;
    std::optional<QString> joinLink;
};

using JoinConnectionInfo = std::variant<JoinByLink, JoinFast>;

struct CreateRegular {
    std::vector<UserEntityId> participants;
    QString payload; // a null text when the request carried none
};

struct CreateFast {
    std::vector<UserEntityId> participants;
    QString conversationId;
    std::optional<QString> joinLink;
    QString internalCallerParams;
};

using CreateConnectionInfo = std::variant<CreateRegular, CreateFast>;

// An incoming call as the messenger announced it.
struct IncomingConnectionInfo {
    SDK::CallId callId;
    std::optional<QString> internalCallerParams;
};

// Signaling hang-up reasons handed to the SDK.
enum class HangupReason : std::int32_t { CANCELED = 1, REJECTED = 2, HUNGUP = 3, BUSY = 6 };

// The own participant's state in a call, as far as the controller reads it.
struct SelfParticipantState {
    bool linkUp = true;
    std::int32_t networkQuality = 1;
    bool inWaitingHall = false;
};

// Client capabilities as the messenger claims them in its internal-parameters request; the
// facade's further flags stay unset.
struct CapabilityFlags {
    bool base = false;
    bool addParticipant = false;
    bool p2pRelay = false;
    bool waitForAdmin = false;
    bool hold = false;

    friend bool operator==(const CapabilityFlags&, const CapabilityFlags&) = default;
};

// How the calls SDK routes media with respect to a VPN.
enum class TransportPreference : std::int32_t { DEFAULT = 0, NEVER_USE_VPN = 1, PREFER_VPN = 2, AVOID_VPN = 3 };

// The calls SDK facade. Lives on the main thread and emits there.
class ICallsSdk : public QObject {
    Q_OBJECT

public:
    // Start creating or joining a call; the ticket names the connection from now on.
    virtual SDK::CallConnectionTicket createCall(const AccountKey& account, const CreateConnectionInfo& info,
                                                 SelectedMedia media) = 0;
    virtual SDK::CallConnectionTicket joinCall(const AccountKey& account, const JoinConnectionInfo& info,
                                               SelectedMedia media) = 0;
    // Lets a ready connection go on; nothing happens for an unknown ticket.
    virtual void runConnection(const SDK::CallConnectionTicket& ticket) = 0;
    virtual void hangup(const SDK::CallConnectionTicket& ticket, bool forceFinish, HangupReason reason,
                        std::int32_t localReason) = 0;
    // Prepares the connection of an incoming call; the ticket names it from now on.
    virtual SDK::CallConnectionTicket handleIncomingCall(const AccountKey& account, const IncomingConnectionInfo& info,
                                                         SelectedMedia media) = 0;
    // Ends a call the service has no session for, through the messenger's side or the calls server.
    virtual void dropExternalCall(const SDK::CallId& callId, HangupReason reason) = 0;
    virtual void holdCall(const SDK::CallConnectionTicket& ticket) = 0;
    virtual void resumeCall(const SDK::CallConnectionTicket& ticket) = 0;

    virtual bool isEnded(const SDK::CallId& callId) const = 0;
    virtual bool isConnected(const SDK::CallId& callId) const = 0;
    virtual bool isSelfHangup(const SDK::CallId& callId) const = 0;
    virtual bool hasAddParticipantFeature(const SDK::CallId& callId) const = 0;
    virtual bool hasRecordFeature(const SDK::CallId& callId) const = 0;
    virtual bool isMicrophoneOn(const SDK::CallId& callId) const = 0;
    virtual bool isInCallCameraOn(const SDK::CallId& callId) const = 0;
    virtual std::size_t getParticipantsInCallSize(const SDK::CallId& callId) const = 0;
    virtual SelfParticipantState getSelfParticipantState(const SDK::CallId& callId) const = 0;
    // Whether the SDK's call storage holds a model for the call.
    virtual bool hasCallModel(const SDK::CallId& callId) const = 0;
    // Lets the user add participants to the call.
    virtual void setAddParticipantAllowed(const SDK::CallId& callId) = 0;
    // The participation status of the first participant other than the user in the room; none
    // when there is no such participant state.
    virtual std::optional<std::int32_t> otherParticipantStatusInRoom(const SDK::CallId& callId, std::int64_t roomId) const = 0;
    virtual void eraseCallModel(const SDK::CallId& callId) = 0;
    // No statistics events receiver: the service sends none.
    virtual void resetStatEventsReceiver() = 0;
    // Call tokens are asked for through the factory, on behalf of the account that is active now.
    virtual void resetCallAuthManager(std::shared_ptr<SDK::ContractsFactory> contractsFactory) = 0;
    // The client capabilities text (the capability mask in upper-case hexadecimal) of the flags
    // in the SDK's configuration, or of the given flags.
    virtual QString getCapabilities() const = 0;
    virtual QString getCapabilities(const CapabilityFlags& flags) const = 0;

    // Call-engine options the messenger pushes with its calls configuration.
    virtual void enableIceRenomination(bool enabled) = 0;
    virtual void enableSimulcast(bool enabled) = 0;
    virtual void setNetworkTransportPreference(TransportPreference preference) = 0;
    virtual void enableTransparentAudio(bool enabled) = 0;
    virtual void allowP2PRelay(bool allowed) = 0;
    virtual void setAudioUnitMacConfig(const std::optional<calls::AudioUnitMacConfig>& config) = 0;
    virtual void setAudioUnitMacEnabled(bool enabled) = 0;
    virtual void setWaitForAdminEnabled(bool enabled) = 0;
    virtual void setSystemAgcEnabled(bool enabled) = 0;
    virtual void setAecEnabled(bool enabled) = 0;
    virtual void setInboundNisqaEnabled(bool enabled) = 0;
    virtual void setDnsOptEnabled(bool enabled) = 0;
    virtual void setHoldFeatureEnabled(bool enabled) = 0;
    virtual void setNewSharingPipelineEnabled(bool enabled) = 0;
    // The call the SDK runs now; empty when there is none.
    virtual SDK::CallId activeCallId() const = 0;

    // Media and devices of the calls. A call without a model has no camera stream (-1).
    virtual void toggleMicrophoneIfNeeded(const SDK::CallId& callId, bool on) = 0;
    virtual void toggleCameraIfNeeded(const SDK::CallId& callId, bool on) = 0;
    virtual SDK::CameraStreamId getCameraStreamId(const SDK::CallId& callId) const = 0;
    virtual SDK::GenericCameraInfo getActiveCameraInfo(const SDK::CallId& callId) const = 0;
    // An empty camera when nothing matches.
    virtual SDK::GenericCameraInfo getCameraById(const std::string& deviceId) const = 0;
    virtual SDK::GenericCameraInfo getCameraByName(const std::string& deviceName) const = 0;
    virtual void switchInCallCamera(const SDK::CallId& callId, const SDK::GenericCameraInfo& camera) = 0;
    virtual std::vector<SDK::GenericCameraInfo> getAvailableCamerasList() const = 0;
    virtual std::vector<AudioDeviceInfo> getDevicesByType(const SDK::CallId& callId, AudioDeviceType type) const = 0;
    virtual void changeAudioDevice(const SDK::CallId& callId, AudioDeviceType type, const std::string& deviceId) = 0;
    virtual void setSpeakerVolume(const SDK::CallId& callId, const calls::Volume& volume) = 0;
    virtual bool hasAnyCallModel() const = 0;
    virtual SDK::CallId getFirstCallId() const = 0;
    // Applies the settings to the active call, if any.
    virtual void applyVideoSettings(const SDK::VideoSettings& settings) = 0;

Q_SIGNALS:
    void gotConnectionError(SDK::CallConnectionTicket ticket, Controllers::CallError error);
    void gotConnectionReady(SDK::CallConnectionTicket ticket);
    void gotCallAboutToStart(SDK::CallConnectionTicket ticket, SDK::CallId callId);
    void gotCallConnected(SDK::CallId callId);
    void gotCallAcceptedByPeer(SDK::CallId callId, bool supportAddParticipant);
    void gotCallOnHold(SDK::CallId callId, bool holdByMe);
    void gotCallResumed(SDK::CallId callId);
    void gotCallEnded(SDK::CallId callId, QString errorText, QString errorCaption, bool isForAll);
    void gotMicrophoneStateChanged(SDK::CallId callId);
    void gotRoomParticipantsCountUpdated(SDK::CallId callId, std::int64_t roomId, std::size_t count);
    void gotSelfStateUpdated(SDK::CallId callId);
    void gotInternalJoinLinkChanged(SDK::CallId callId, QString link);
    void gotCallFeatureSetChanged(SDK::CallId callId, bool addParticipant, bool record);
    void gotSpeakerVolumeUpdated(SDK::CallId callId, SDK::Volume volume);
    void gotCapabilitiesChanged(QString capabilities);
    void gotScreenshareAboutToStart(SDK::CallId callId);
    void gotScreenShareStopped(SDK::CallId callId);
    void gotCameraStreamStarted(SDK::CameraStreamId cameraStreamId, SDK::GenericCameraInfo cameraInfo,
                                SDK::GenericCameraViewSettings cameraParameters);
    void gotCameraStreamStopped(SDK::CameraStreamId cameraStreamId, SDK::GenericCameraInfo cameraInfo);
    void gotCameraStreamEnabledInCall(SDK::CallId callId, SDK::CameraStreamId cameraStreamId, bool enabled);
    void gotCameraAdded();
    void gotCameraDeleted();
    void gotInCallCameraSwitched();
};

// The calls SDK's account manager. Lives on the main thread.
class IAccountManager : public QObject {
    Q_OBJECT

public:
    // Loads the stored accounts and starts the active one.
    virtual void start() = 0;
    virtual std::optional<AccountKey> getActiveAccountKey() const = 0;
    virtual std::vector<AccountKey> getAccountKeys() const = 0;
    // The user id of the account of the key; none when there is no such account.
    virtual std::optional<QString> getAccountUserId(const AccountKey& key) const = 0;
    // Switches the active account; emits gotActiveAccountChanged.
    virtual void activateAccount(const AccountKey& key) = 0;
    // Logs a user in from a user id and a token; ends in the active-account change.
    virtual void loginNewAccountFromExternalAgent(const QString& userId, const QString& token) = 0;
    // Deactivates the active account; the default account becomes the active one.
    virtual void deactivateAccount() = 0;
    // An anonymous account stands for no messenger user.
    virtual bool isAnonymous(const AccountKey& key) const = 0;

Q_SIGNALS:
    void gotActiveAccountChanged(Controllers::AccountKey key);
};

} // namespace Controllers

#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calls/call_model.h"
#include "calls/call_postmortem_model.h"
#include "controller/app_controller.h"
#include "controller/service_components.h"
#include "settings/path_manager.h"

// Small honest stand-ins for the components the application controller drives. Every call they
// receive goes into one shared journal, in order.
namespace ControllerFakes {

using Journal = std::vector<std::string>;

inline std::string text(const QString& value) { return value.toStdString(); }
inline std::string text(const std::optional<QString>& value) { return value ? value->toStdString() : "-"; }
template <class E>
inline std::string number(E value)
{
    return std::to_string(static_cast<long long>(value));
}

// How many items of the TLS material reached the adapter.
inline int itemCount(const std::optional<calls::sdk::TlsMaterial>& material)
{
    if (!material) {
        return 0;
    }
    return int(material->rootCertificate.has_value()) + int(material->serverCertificate.has_value()) +
        int(material->serverKey.has_value()) + int(material->clientCertificate.has_value()) +
        int(material->clientKey.has_value());
}

inline bool contains(const Journal& journal, const std::string& entry)
{
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

// Entries of the journal that start with `prefix`, in order.
inline Journal entriesStartingWith(const Journal& journal, const std::string& prefix)
{
    Journal result;
    for (const auto& entry : journal) {
        if (entry.rfind(prefix, 0) == 0) {
            result.push_back(entry);
        }
    }
    return result;
}

class FakeIpcServerAdapter final : public IpcServerAdapter {
public:
    explicit FakeIpcServerAdapter(Journal& journal)
        : m_journal(journal)
    {
        connect(this, &IpcServerAdapter::notifyHealthy,
                [this](bool healthy) { m_journal.push_back("notifyHealthy(" + std::string(healthy ? "true" : "false") + ")"); });
        connect(this, qOverload<SDK::ApiInternalParams>(&IpcServerAdapter::notifyInternalParams),
                [this](const SDK::ApiInternalParams& params) { m_journal.push_back("notifyInternalParams(" + params + ")"); });
        connect(this,
                qOverload<uint64_t, int64_t, std::optional<SDK::ApiInternalParams>>(&IpcServerAdapter::notifyInternalParams),
                [this](uint64_t id, int64_t result, const std::optional<SDK::ApiInternalParams>& params) {
                    m_journal.push_back("notifyInternalParams(" + number(id) + "," + number(result) + "," + params.value_or("-") +
                                        ")");
                });
        connect(this, &IpcServerAdapter::notifyCallFailed, [this](const auto& reqId, SDK::ApiErrorCode code) {
            m_journal.push_back("notifyCallFailed(" + text(reqId) + "," + number(code) + ")");
        });
        connect(this, &IpcServerAdapter::notifyCallFailedWithPostmortem, [this](const auto& reqId, SDK::ApiErrorCode code) {
            m_journal.push_back("notifyCallFailedWithPostmortem(" + text(reqId) + "," + number(code) + ")");
        });
        connect(this, &IpcServerAdapter::notifyCallEnded,
                [this](const auto& reqId, const QString& callId, SDK::CallTerminationSide side) {
                    m_journal.push_back("notifyCallEnded(" + text(reqId) + "," + text(callId) + "," + number(side) + ")");
                });
        connect(this, &IpcServerAdapter::notifyCallEndedWithPostmortem,
                [this](const auto& reqId, const QString& callId, SDK::CallTerminationSide side, const auto& code) {
                    m_journal.push_back("notifyCallEndedWithPostmortem(" + text(reqId) + "," + text(callId) + "," + number(side) +
                                        "," + (code ? number(*code) : "-") + ")");
                });
        connect(this, &IpcServerAdapter::notifyCallStarted,
                [this](const auto& reqId, const QString& callId, SDK::CallState state) {
                    m_journal.push_back("notifyCallStarted(" + text(reqId) + "," + text(callId) + "," + number(state) + ")");
                });
        connect(this, &IpcServerAdapter::notifyCallAcceptedByPeer,
                [this](const QString& callId) { m_journal.push_back("notifyCallAcceptedByPeer(" + text(callId) + ")"); });
        connect(this, &IpcServerAdapter::notifyCallMediaState,
                [this](const auto& reqId, const QString& callId, SDK::MediaDeviceType type, bool enabled) {
                    m_journal.push_back("notifyCallMediaState(" + text(reqId) + "," + text(callId) + "," + number(type) + "," +
                                        (enabled ? "true" : "false") + ")");
                });
        connect(this, &IpcServerAdapter::notifyCallPostmortemCompleted, [this](const SDK::ApiCallKey& key, const auto& action) {
            m_journal.push_back("notifyCallPostmortemCompleted(" + std::string(key.isCallId ? "call:" : "req:") + text(key.key) +
                                "," + (action ? number(*action) : "-") + ")");
        });
        connect(this, &IpcServerAdapter::notifyCallMediaAvailability,
                [this](const auto& reqId, const QString& callId, SDK::MediaDeviceType type, uint64_t flags) {
                    m_journal.push_back("notifyCallMediaAvailability(" + text(reqId) + "," + text(callId) + "," + number(type) +
                                        "," + number(flags) + ")");
                });
        connect(this, &IpcServerAdapter::notifyCallSessionState,
                [this](const auto& reqId, const QString& callId, SDK::CallState state) {
                    m_journal.push_back("notifyCallSessionState(" + text(reqId) + "," + text(callId) + "," + number(state) + ")");
                });
        connect(this, &IpcServerAdapter::notifyCallOnHold, [this](const QString& callId, bool holdByMe) {
            m_journal.push_back("notifyCallOnHold(" + text(callId) + "," + (holdByMe ? "true" : "false") + ")");
        });
        connect(this, &IpcServerAdapter::notifyCallResumed,
                [this](const QString& callId) { m_journal.push_back("notifyCallResumed(" + text(callId) + ")"); });
        connect(this, &IpcServerAdapter::notifyCallJoinLink, [this](const QString& callId, const QString& link) {
            m_journal.push_back("notifyCallJoinLink(" + text(callId) + "," + text(link) + ")");
        });
        connect(this, &IpcServerAdapter::notifyNetworkQualityReport,
                [this](const QString& reportId, const QString& callId, const SDK::ApiNetworkQualityReport& report) {
                    m_journal.push_back("notifyNetworkQualityReport(" + text(reportId) + "," + text(callId) + "," +
                                        (report.quality ? number(*report.quality) : "-") + "," +
                                        (report.linkStatus ? number(*report.linkStatus) : "-") + ")");
                });
        connect(this, &IpcServerAdapter::notifyMediaDeviceState,
                [this](SDK::MediaDeviceType type, const SDK::MediaDeviceInfoVec& devices) {
                    std::string entry = "notifyMediaDeviceState(" + number(type);
                    for (const auto& device : devices) {
                        entry += "," + device.id + ":" + device.name + (device.text3 ? ":" + *device.text3 : "") +
                            (device.flag1 ? ":ejected" : "") + (device.flag2 ? ":preferred" : "");
                    }
                    m_journal.push_back(entry + ")");
                });
        connect(this, &IpcServerAdapter::notifySpeakerVolume, [this](const SDK::Volume& volume) {
            m_journal.push_back("notifySpeakerVolume(" + number(volume.min) + "," + number(volume.max) + "," +
                                number(volume.current) + "," + (volume.mute ? "true" : "false") + ")");
        });
    }

    void start() override { m_journal.push_back("ipc.start"); }
    void stop() override { m_journal.push_back("ipc.stop"); }

    // Diagnostics results come from a pool thread too; they are journaled on the main thread.
    void journalDiagnosticsResults()
    {
        connect(this, &IpcServerAdapter::notifyDiagnosticsReportResult, this,
                [this](const SDK::ApiReqId& reqId, SDK::DiagnosticsReportError code, const std::optional<QString>& message) {
                    m_journal.push_back("notifyDiagnosticsReportResult(" + text(reqId) + "," + number(code) + "," +
                                        (message ? message->toStdString() : "-") + ")");
                });
    }

private:
    Journal& m_journal;
};

class FakeAccountManager final : public Controllers::IAccountManager {
public:
    explicit FakeAccountManager(Journal& journal)
        : m_journal(journal)
    {
    }

    void start() override { m_journal.push_back("accounts.start"); }
    std::optional<Controllers::AccountKey> getActiveAccountKey() const override { return activeKey; }
    std::vector<Controllers::AccountKey> getAccountKeys() const override
    {
        std::vector<Controllers::AccountKey> keys;
        for (const auto& [key, user] : accounts) {
            keys.push_back(key);
        }
        return keys;
    }
    std::optional<QString> getAccountUserId(const Controllers::AccountKey& key) const override
    {
        const auto found = accounts.find(key);
        return found == accounts.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    void activateAccount(const Controllers::AccountKey& key) override
    {
        m_journal.push_back("accounts.activate(" + text(key) + ")");
        activeKey = key;
        Q_EMIT gotActiveAccountChanged(key);
    }
    void loginNewAccountFromExternalAgent(const QString& userId, const QString& token) override
    {
        m_journal.push_back("accounts.login(" + text(userId) + "," + text(token) + ")");
        const QString key = QStringLiteral("key-") + userId;
        accounts[key] = userId;
        activeKey = key;
        Q_EMIT gotActiveAccountChanged(key);
    }
    void deactivateAccount() override
    {
        m_journal.push_back("accounts.deactivate");
        activeKey = defaultKey;
        if (defaultKey) {
            Q_EMIT gotActiveAccountChanged(*defaultKey);
        }
    }
    bool isAnonymous(const Controllers::AccountKey& key) const override { return anonymous.count(key) > 0; }

    std::set<Controllers::AccountKey> anonymous;
    std::optional<Controllers::AccountKey> defaultKey;

    std::map<Controllers::AccountKey, QString> accounts;
    std::optional<Controllers::AccountKey> activeKey;

private:
    Journal& m_journal;
};

inline std::string describe(const Controllers::CreateConnectionInfo& info)
{
    auto participants = [](const std::vector<Controllers::UserEntityId>& ids) {
        std::string result = "[";
        for (const auto& id : ids) {
            result += text(id.value);
        }
        return result + "]";
    };
    if (const auto* regular = std::get_if<Controllers::CreateRegular>(&info)) {
        return "regular" + participants(regular->participants) +
            "payload=" + (regular->payload.isNull() ? std::string("null") : text(regular->payload));
    }
    const auto& fast = std::get<Controllers::CreateFast>(info);
    return "fast" + participants(fast.participants) + "conv=" + text(fast.conversationId) + ",link=" + text(fast.joinLink) +
        ",params=" + text(fast.internalCallerParams);
}

inline std::string describe(const Controllers::JoinConnectionInfo& info)
{
    if (const auto* byLink = std::get_if<Controllers::JoinByLink>(&info)) {
        return "link=" + text(byLink->link);
    }
    const auto& fast = std::get<Controllers::JoinFast>(info);
    return "fast conv=" + text(fast.conversationId) + ",link=" + text(fast.joinLink) +
        ",params=" + text(fast.internalCallerParams);
}

class FakeCallsSdk final : public Controllers::ICallsSdk {
public:
    explicit FakeCallsSdk(Journal& journal)
        : m_journal(journal)
    {
    }

    SDK::CallConnectionTicket createCall(const Controllers::AccountKey& account, const Controllers::CreateConnectionInfo& info,
                                         Controllers::SelectedMedia media) override
    {
        lastTicket = SDK::CallConnectionTicket::next();
        m_journal.push_back("sdk.createCall(" + text(account) + "," + describe(info) + "," + mediaText(media) + ")");
        return lastTicket;
    }
    SDK::CallConnectionTicket joinCall(const Controllers::AccountKey& account, const Controllers::JoinConnectionInfo& info,
                                       Controllers::SelectedMedia media) override
    {
        lastTicket = SDK::CallConnectionTicket::next();
        m_journal.push_back("sdk.joinCall(" + text(account) + "," + describe(info) + "," + mediaText(media) + ")");
        return lastTicket;
    }
    void runConnection(const SDK::CallConnectionTicket& ticket) override
    {
        m_journal.push_back("sdk.runConnection(" + number(ticket.value()) + ")");
    }
    void hangup(const SDK::CallConnectionTicket& ticket, bool forceFinish, Controllers::HangupReason reason,
                std::int32_t localReason) override
    {
        m_journal.push_back("sdk.hangup(" + number(ticket.value()) + "," + (forceFinish ? "force" : "soft") + "," +
                            number(reason) + "," + number(localReason) + ")");
    }
    SDK::CallConnectionTicket handleIncomingCall(const Controllers::AccountKey& account,
                                                 const Controllers::IncomingConnectionInfo& info,
                                                 Controllers::SelectedMedia media) override
    {
        lastTicket = SDK::CallConnectionTicket::next();
        m_journal.push_back("sdk.handleIncomingCall(" + text(account) + "," + text(info.callId) +
                            ",params=" + text(info.internalCallerParams) + "," + mediaText(media) + ")");
        return lastTicket;
    }
    void dropExternalCall(const SDK::CallId& callId, Controllers::HangupReason reason) override
    {
        m_journal.push_back("sdk.dropExternalCall(" + text(callId) + "," + number(reason) + ")");
    }
    void holdCall(const SDK::CallConnectionTicket& ticket) override
    {
        m_journal.push_back("sdk.holdCall(" + number(ticket.value()) + ")");
    }
    void resumeCall(const SDK::CallConnectionTicket& ticket) override
    {
        m_journal.push_back("sdk.resumeCall(" + number(ticket.value()) + ")");
    }
    bool isEnded(const SDK::CallId& callId) const override { return ended.count(callId) > 0; }
    bool isConnected(const SDK::CallId& callId) const override { return connected.count(callId) > 0; }
    bool isSelfHangup(const SDK::CallId& callId) const override { return selfHangup.count(callId) > 0; }
    bool hasAddParticipantFeature(const SDK::CallId&) const override { return false; }
    bool hasRecordFeature(const SDK::CallId&) const override { return false; }
    bool isMicrophoneOn(const SDK::CallId& callId) const override { return microphoneOn.count(callId) > 0; }
    bool isInCallCameraOn(const SDK::CallId& callId) const override { return cameraOn.count(callId) > 0; }
    std::size_t getParticipantsInCallSize(const SDK::CallId& callId) const override
    {
        const auto found = participantCounts.find(callId);
        return found == participantCounts.end() ? 1 : found->second;
    }
    Controllers::SelfParticipantState getSelfParticipantState(const SDK::CallId& callId) const override
    {
        if (const auto found = selfStates.find(callId); found != selfStates.end()) {
            return found->second;
        }
        Controllers::SelfParticipantState state;
        state.inWaitingHall = inWaitingHall.count(callId) > 0;
        return state;
    }
    bool hasCallModel(const SDK::CallId& callId) const override { return noCallModel.count(callId) == 0; }
    void setAddParticipantAllowed(const SDK::CallId& callId) override
    {
        m_journal.push_back("sdk.setAddParticipantAllowed(" + text(callId) + ")");
    }
    std::optional<std::int32_t> otherParticipantStatusInRoom(const SDK::CallId& callId, std::int64_t) const override
    {
        const auto found = peerStatus.find(callId);
        return found == peerStatus.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
    }
    void eraseCallModel(const SDK::CallId& callId) override { m_journal.push_back("sdk.eraseCallModel(" + text(callId) + ")"); }
    void resetStatEventsReceiver() override { m_journal.push_back("sdk.resetStatEventsReceiver"); }
    void resetCallAuthManager(std::shared_ptr<SDK::ContractsFactory>) override
    {
        m_journal.push_back("sdk.resetCallAuthManager");
    }
    QString getCapabilities() const override { return configuredCapabilities; }
    // Tells the flags it was asked about by the text it returns.
    QString getCapabilities(const Controllers::CapabilityFlags& flags) const override
    {
        return QStringLiteral("F%1%2%3%4%5")
            .arg(int(flags.base))
            .arg(int(flags.addParticipant))
            .arg(int(flags.p2pRelay))
            .arg(int(flags.waitForAdmin))
            .arg(int(flags.hold));
    }

    void enableIceRenomination(bool enabled) override { option("enableIceRenomination", enabled); }
    void enableSimulcast(bool enabled) override { option("enableSimulcast", enabled); }
    void setNetworkTransportPreference(Controllers::TransportPreference preference) override
    {
        m_journal.push_back("sdk.setNetworkTransportPreference(" + number(preference) + ")");
    }
    void enableTransparentAudio(bool enabled) override { option("enableTransparentAudio", enabled); }
    void allowP2PRelay(bool allowed) override { option("allowP2PRelay", allowed); }
    void setAudioUnitMacConfig(const std::optional<calls::AudioUnitMacConfig>& config) override
    {
        m_journal.push_back("sdk.setAudioUnitMacConfig(" +
                            (config ? number(config->enableProcessing) + "," + number(config->enableAgc) : "-") + ")");
    }
    void setAudioUnitMacEnabled(bool enabled) override { option("setAudioUnitMacEnabled", enabled); }
    void setWaitForAdminEnabled(bool enabled) override { option("setWaitForAdminEnabled", enabled); }
    void setSystemAgcEnabled(bool enabled) override { option("setSystemAgcEnabled", enabled); }
    void setAecEnabled(bool enabled) override { option("setAecEnabled", enabled); }
    void setInboundNisqaEnabled(bool enabled) override { option("setInboundNisqaEnabled", enabled); }
    void setDnsOptEnabled(bool enabled) override { option("setDnsOptEnabled", enabled); }
    void setHoldFeatureEnabled(bool enabled) override { option("setHoldFeatureEnabled", enabled); }
    void setNewSharingPipelineEnabled(bool enabled) override { option("setNewSharingPipelineEnabled", enabled); }
    SDK::CallId activeCallId() const override { return activeCall; }

    // Media and devices: every change goes into the journal as "media.<operation>(...)".
    void toggleMicrophoneIfNeeded(const SDK::CallId& callId, bool on) override
    {
        m_journal.push_back("media.toggleMicrophone(" + text(callId) + "," + (on ? "on" : "off") + ")");
    }
    void toggleCameraIfNeeded(const SDK::CallId& callId, bool on) override
    {
        m_journal.push_back("media.toggleCamera(" + text(callId) + "," + (on ? "on" : "off") + ")");
    }
    SDK::CameraStreamId getCameraStreamId(const SDK::CallId& callId) const override
    {
        const auto found = cameraStreams.find(callId);
        return !hasCallModel(callId) || found == cameraStreams.end() ? -1 : found->second;
    }
    SDK::GenericCameraInfo getActiveCameraInfo(const SDK::CallId& callId) const override
    {
        const auto found = activeCameras.find(callId);
        return found == activeCameras.end() ? SDK::GenericCameraInfo{} : found->second;
    }
    SDK::GenericCameraInfo getCameraById(const std::string& deviceId) const override
    {
        const auto found =
            std::find_if(cameras.begin(), cameras.end(), [&](const auto& camera) { return camera.getDeviceId() == deviceId; });
        return found == cameras.end() ? SDK::GenericCameraInfo{} : *found;
    }
    SDK::GenericCameraInfo getCameraByName(const std::string& deviceName) const override
    {
        const auto found = std::find_if(cameras.begin(), cameras.end(),
                                        [&](const auto& camera) { return camera.getDeviceName() == deviceName; });
        return found == cameras.end() ? SDK::GenericCameraInfo{} : *found;
    }
    void switchInCallCamera(const SDK::CallId& callId, const SDK::GenericCameraInfo& camera) override
    {
        m_journal.push_back("media.switchInCallCamera(" + text(callId) + "," + camera.getDeviceId() + ")");
    }
    std::vector<SDK::GenericCameraInfo> getAvailableCamerasList() const override { return cameras; }
    std::vector<Controllers::AudioDeviceInfo> getDevicesByType(const SDK::CallId&,
                                                               Controllers::AudioDeviceType type) const override
    {
        return type == Controllers::AudioDeviceType::MICROPHONE ? microphones : speakers;
    }
    void changeAudioDevice(const SDK::CallId& callId, Controllers::AudioDeviceType type, const std::string& deviceId) override
    {
        m_journal.push_back("media.changeAudioDevice(" + text(callId) + "," + number(type) + "," + deviceId + ")");
    }
    void setSpeakerVolume(const SDK::CallId& callId, const calls::Volume& volume) override
    {
        m_journal.push_back("media.setSpeakerVolume(" + text(callId) + "," + number(volume.min) + "," + number(volume.max) + "," +
                            number(volume.current) + "," + (volume.mute ? "true" : "false") + ")");
    }
    bool hasAnyCallModel() const override { return !callModels.empty(); }
    SDK::CallId getFirstCallId() const override { return callModels.empty() ? SDK::CallId{} : callModels.front(); }
    void applyVideoSettings(const SDK::VideoSettings& settings) override
    {
        m_journal.push_back("media.applyVideoSettings(" + settings.camera.getDeviceId() + ")");
    }

    // The calls the SDK's storage holds models for, in its order, for the lookups without a call.
    std::vector<QString> callModels;
    std::map<QString, SDK::CameraStreamId> cameraStreams;
    std::map<QString, SDK::GenericCameraInfo> activeCameras;
    std::vector<SDK::GenericCameraInfo> cameras;
    std::vector<Controllers::AudioDeviceInfo> microphones, speakers;

    SDK::CallId activeCall;
    QString configuredCapabilities = QStringLiteral("403F");
    SDK::CallConnectionTicket lastTicket;
    std::set<QString> ended, connected, selfHangup, microphoneOn, cameraOn, inWaitingHall;
    // Calls the SDK holds no model for.
    std::set<QString> noCallModel;
    // The own participant's state per call, instead of the default one.
    std::map<QString, Controllers::SelfParticipantState> selfStates;
    std::map<QString, std::size_t> participantCounts;
    std::map<QString, std::int32_t> peerStatus;

private:
    void option(const char* name, bool value) { m_journal.push_back(std::string("sdk.") + name + "(" + number(value) + ")"); }
    static std::string mediaText(Controllers::SelectedMedia media)
    {
        return std::string(media.microOn ? "mic" : "-") + "/" + (media.cameraOn ? "cam" : "-");
    }

    Journal& m_journal;
};

class FakeAudioDeviceSelector final : public Controllers::IAudioDeviceSelector {
public:
    explicit FakeAudioDeviceSelector(Journal& journal)
        : m_journal(journal)
    {
    }

    std::vector<Controllers::AudioDeviceInfo> getDevices(Controllers::AudioDeviceType type) const override
    {
        return type == Controllers::AudioDeviceType::MICROPHONE ? microphones : speakers;
    }
    void selectDevice(Controllers::AudioDeviceType type, const std::string& deviceId) override
    {
        m_journal.push_back("selector.selectDevice(" + number(type) + "," + deviceId + ")");
    }

    std::vector<Controllers::AudioDeviceInfo> microphones, speakers;

private:
    Journal& m_journal;
};

class FakeAudioDeviceManager final : public Controllers::IAudioDeviceManager {
public:
    void setAudioUnitMacEnabled(bool) override {}
    std::weak_ptr<Controllers::IAudioDeviceSelector> getSelector() const override { return selector; }

    // Empty until a test gives the manager its selector.
    std::shared_ptr<FakeAudioDeviceSelector> selector;
};

// Keeps the stored camera settings in memory.
class FakeCameraSettingsManager final : public Controllers::ICameraSettingsManager {
public:
    explicit FakeCameraSettingsManager(Journal& journal)
        : m_journal(journal)
    {
    }

    SDK::VideoSettings loadCameraSettings() override { return stored; }
    void saveCameraSettings(const SDK::VideoSettings& settings) const override
    {
        m_journal.push_back("cameraSettings.save(" + settings.camera.getDeviceId() + "," +
                            std::to_string(settings.format.getResolution().width()) + "x" +
                            std::to_string(settings.format.getResolution().height()) + ")");
        stored = settings;
    }

    mutable SDK::VideoSettings stored;

private:
    Journal& m_journal;
};

class FakeWindowManager final : public Zired::Gui::IWindowManager {
public:
    explicit FakeWindowManager(Journal& journal)
        : m_journal(journal)
    {
    }
    void resetWindowState() override { m_journal.push_back("windows.resetWindowState"); }
    void switchToCallWindowIfPossible() override { m_journal.push_back("windows.switchToCallWindowIfPossible"); }
    void hideAllWindows() override { m_journal.push_back("windows.hideAllWindows"); }
    void showCallWindow(bool casual) override
    {
        m_journal.push_back(std::string("windows.showCallWindow(") + (casual ? "casual" : "forced") + ")");
    }
    void minimizeCallWindow() override { m_journal.push_back("windows.minimizeCallWindow"); }
    void fullscreenizeCallWindow() override { m_journal.push_back("windows.fullscreenizeCallWindow"); }

private:
    Journal& m_journal;
};

// Keeps records at fixed places until they are erased, as the real store does.
class FakeCallManager final : public Zired::ICallManager {
public:
    explicit FakeCallManager(Journal& journal)
        : m_journal(journal)
    {
    }

    void onNewCall(Zired::CallState state) override
    {
        m_journal.push_back("callManager.onNewCall(" + text(state.reqId) + "," + number(state.sessionState) + ")");
        if (find([&](const Zired::CallState& s) { return s.id == state.id || s.reqId == state.reqId; })) {
            return;
        }
        state.postmortemModel = std::make_shared<Zired::Model::CallPostmortemModel>(
            state.id, Zired::Model::CallPostmortemModel::Parameters{state.targetId, state.targetDescription});
        m_records.push_back(std::make_unique<Zired::CallState>(std::move(state)));
    }
    void putConnectionTicket(const SDK::ApiReqId& reqId, const SDK::CallConnectionTicket& ticket) override
    {
        if (auto* state = findMutable([&](const Zired::CallState& s) { return s.reqId == reqId; })) {
            state->ticket = ticket;
        }
    }
    const Zired::CallState* getCallStateByReqId(const SDK::ApiReqId& reqId) const override
    {
        return find([&](const Zired::CallState& s) { return s.reqId == reqId; });
    }
    const Zired::CallState* getCallStateByCallId(const SDK::CallId& callId) const override
    {
        return find([&](const Zired::CallState& s) { return s.callId == callId; });
    }
    const Zired::CallState* getCallStateByTicket(const SDK::CallConnectionTicket& ticket) const override
    {
        return find([&](const Zired::CallState& s) { return s.ticket == ticket; });
    }
    void modifyCallStateByReqId(const SDK::ApiReqId& reqId, CallStateModifier modifier) override
    {
        if (auto* state = findMutable([&](const Zired::CallState& s) { return s.reqId == reqId; })) {
            modifier(*state);
        }
    }
    void onCallError(const SDK::ApiReqId& reqId, Zired::PostmortemCase postmortemCase, PostmortemAction action) override
    {
        m_journal.push_back("callManager.onCallError(" + text(reqId) + "," + number(postmortemCase) + "," + number(action) + ")");
        if (action != PostmortemAction::SHOW_POSTMORTEM) {
            erase([&](const Zired::CallState& s) { return s.reqId == reqId; });
        }
    }
    void onCallEnded(const SDK::CallId& callId, Zired::PostmortemCase postmortemCase, PostmortemAction action) override
    {
        m_journal.push_back("callManager.onCallEnded(" + text(callId) + "," + number(postmortemCase) + "," + number(action) +
                            ")");
        if (action != PostmortemAction::SHOW_POSTMORTEM) {
            erase([&](const Zired::CallState& s) { return s.callId == callId; });
        }
    }
    void onCallPostmortemForcedCompletion(const SDK::ApiReqId& reqId) override
    {
        m_journal.push_back("callManager.onCallPostmortemForcedCompletion(" + text(reqId) + ")");
    }
    void onCallAboutToStart(const SDK::CallConnectionTicket& ticket, const SDK::CallId& callId,
                            const Zired::CallConfig& config) override
    {
        m_journal.push_back("callManager.onCallAboutToStart(" + number(ticket.value()) + "," + text(callId) + ")");
        if (auto* state = findMutable([&](const Zired::CallState& s) { return s.ticket == ticket; })) {
            state->callId = callId;
            state->callModel = std::make_shared<Zired::Model::CallModel>(nullptr, callId, ticket, config);
        }
    }
    std::shared_ptr<Zired::Model::CallModel> getCallModel(const SDK::CallId& callId) const override
    {
        const auto* state = getCallStateByCallId(callId);
        return state ? state->callModel : nullptr;
    }
    void onCallConnected(const SDK::CallId& callId) override
    {
        m_journal.push_back("callManager.onCallConnected(" + text(callId) + ")");
    }
    void onCallStarted(const SDK::CallId& callId, qint64 startTsMs) override
    {
        m_journal.push_back("callManager.onCallStarted(" + text(callId) + "," + number(startTsMs) + ")");
    }
    void onCallAcceptedByPeer(const SDK::CallId& callId) override
    {
        m_journal.push_back("callManager.onCallAcceptedByPeer(" + text(callId) + ")");
    }
    void onFeatureSetChanged(const SDK::CallId& callId, bool addParticipant, bool record) override
    {
        m_journal.push_back("callManager.onFeatureSetChanged(" + text(callId) + "," + number(addParticipant) + "," +
                            number(record) + ")");
    }
    void onJoinLinkChanged(const SDK::CallId& callId, QString link) override
    {
        m_journal.push_back("callManager.onJoinLinkChanged(" + text(callId) + "," + text(link) + ")");
    }
    void onCallMetadataUpdated(const SDK::CallId& callId, std::optional<long>, std::optional<QString> callDescription,
                               std::optional<QString> targetId, std::optional<QString> targetDescription) override
    {
        m_journal.push_back("callManager.onCallMetadataUpdated(" + text(callId) + "," + text(callDescription) + "," +
                            text(targetId) + "," + text(targetDescription) + ")");
    }
    void onCallConfig(const Zired::CallConfig& config) override
    {
        m_journal.push_back("callManager.onCallConfig(" + config.appId + ")");
        callConfigs.push_back(config);
    }
    void onLoadCallUi(const SDK::CallId& callId) override
    {
        m_journal.push_back("callManager.onLoadCallUi(" + text(callId) + ")");
    }
    void onCallResumed(const SDK::CallId& callId, bool currentSessionSwitched) override
    {
        m_journal.push_back("callManager.onCallResumed(" + text(callId) + "," + number(currentSessionSwitched) + ")");
    }
    void onShowCallWindow() override { m_journal.push_back("callManager.onShowCallWindow"); }
    void onHideWindows(const std::optional<SDK::ApiReqId>& reqId) override
    {
        m_journal.push_back("callManager.onHideWindows(" + text(reqId) + ")");
    }
    void onCallWindowClosed(QWindow* window) override
    {
        m_journal.push_back(std::string("callManager.onCallWindowClosed(") + (window ? "window" : "none") + ")");
    }

    // Test set-up: a stored record, as if an earlier request had made it.
    Zired::CallState& add(Zired::CallState state)
    {
        m_records.push_back(std::make_unique<Zired::CallState>(std::move(state)));
        return *m_records.back();
    }
    std::size_t size() const { return m_records.size(); }

    // Every call configuration handed over, in order.
    std::vector<Zired::CallConfig> callConfigs;

private:
    template <class Predicate>
    const Zired::CallState* find(Predicate predicate) const
    {
        for (const auto& record : m_records) {
            if (predicate(*record)) {
                return record.get();
            }
        }
        return nullptr;
    }
    template <class Predicate>
    Zired::CallState* findMutable(Predicate predicate)
    {
        return const_cast<Zired::CallState*>(find(predicate));
    }
    template <class Predicate>
    void erase(Predicate predicate)
    {
        const auto found =
            std::find_if(m_records.begin(), m_records.end(), [&](const auto& record) { return predicate(*record); });
        if (found != m_records.end()) {
            m_records.erase(found);
        }
    }

    std::vector<std::unique_ptr<Zired::CallState>> m_records;
    Journal& m_journal;
};

// The integration root without providers: what it is told goes into the journal.
class JournalIntegration final : public Controllers::IMessengerIntegration {
public:
    explicit JournalIntegration(Journal& journal)
        : m_journal(journal)
    {
    }

    std::shared_ptr<Controllers::IContactFlagsProvider> getContactFlagsProvider() const override { return {}; }
    std::shared_ptr<Controllers::IContactOrganizationsProvider> getContactOrganizationsProvider() const override { return {}; }
    std::shared_ptr<Controllers::IOrganizationsProvider> getOrganizationsProvider() const override { return {}; }
    std::shared_ptr<Controllers::IContactAvatarProvider> getContactAvatarProvider() const override { return {}; }
    std::shared_ptr<Controllers::IContactNameProvider> getContactNameProvider() const override { return {}; }
    std::shared_ptr<Controllers::IChatAvatarProvider> getChatAvatarProvider() const override { return {}; }
    std::shared_ptr<Controllers::ICallCandidatesProvider> getCallCandidatesProvider() const override { return {}; }
    std::shared_ptr<Controllers::ICallMetadataProvider> getCallMetadataProvider() const override { return {}; }
    void onPushConfig(const QString& config) override
    {
        m_journal.push_back("integration.onPushConfig");
        pushed.push_back(config);
    }
    void onUserLogin(const QString& userId) override
    {
        m_journal.push_back("integration.onUserLogin(" + userId.toStdString() + ")");
    }
    void onUserLogout(const QString& userId) override
    {
        m_journal.push_back("integration.onUserLogout(" + userId.toStdString() + ")");
    }
    Controllers::ProductSpecificData toProductSpecificData(std::string_view) const override { return {}; }

    std::vector<QString> pushed;

private:
    Journal& m_journal;
};

// Builds the controller's service from the fakes above and runs `scenario` inside the event loop.
class FakeComponents final : public Controllers::IServiceComponents {
public:
    explicit FakeComponents(Journal& journal)
        : m_journal(journal)
    {
    }

    std::unique_ptr<QApplication> createApplication(int& argc, char** argv) override
    {
        m_journal.push_back("application");
        return std::make_unique<QApplication>(argc, argv);
    }
    std::shared_ptr<spdlog::sinks::sink> crashReportingLogSink() override
    {
        m_journal.push_back("crashReportingLogSink");
        return crashSink;
    }
    void setUpLogging(const DesktopAppModels::PathManager& paths, std::shared_ptr<spdlog::sinks::sink> sink) override
    {
        m_journal.push_back(std::string("logging(") + (sink && sink == crashSink ? "crash sink" : "-") + ")");
        logsFolder = paths.getLogsFolder();
    }
    void setUpCrashReporting(const DesktopAppModels::PathManager&) override
    {
        m_journal.push_back("crashReporting");
        if (crashReportingFails) {
            throw std::runtime_error("no crash reporting");
        }
    }
    void setCrashReportingUserId(const std::string& userId) override { m_journal.push_back("crash.setUserId(" + userId + ")"); }
    std::unique_ptr<Common::DiagnosticsSupport::DiagnosticsReportComposerAdapter>
    createDiagnosticsReportComposer(const DesktopAppModels::PathManager& paths) override
    {
        m_journal.push_back("diagnosticsComposer");
        return diagnosticsComposerFactory ? diagnosticsComposerFactory(paths) : nullptr;
    }
    void startCallsCore(unsigned threadCount) override
    {
        m_journal.push_back("callsCore.start(" + std::to_string(threadCount) + ")");
    }
    void shutDownCallsCore() override { m_journal.push_back("callsCore.shutDown"); }
    std::optional<QByteArray> readIpcSslConfig() override
    {
        m_journal.push_back("readIpcSslConfig");
        return sslBlock;
    }
    std::shared_ptr<IpcServerAdapter> createIpcServerAdapter(const Controllers::IpcServerSettings& settings) override
    {
        m_journal.push_back("ipcServerAdapter(" + std::to_string(settings.port) + "," +
                            (settings.bootstrapping ? "bootstrap" : "fixed") + "," + (settings.disableSSL ? "plaintext" : "tls") +
                            "," + std::to_string(itemCount(settings.tlsMaterial)) + ")");
        if (adapterFactory) {
            return adapterFactory();
        }
        if (ipcServerAdapterFactory) {
            return ipcServerAdapterFactory(settings);
        }
        auto adapter = std::make_shared<FakeIpcServerAdapter>(m_journal);
        ipc = adapter.get();
        return adapter;
    }
    std::shared_ptr<Controllers::IAccountManager> createAccountManager(const QString&, const std::string& appId,
                                                                       IpcServerAdapter&,
                                                                       const DesktopAppModels::PathManager&) override
    {
        m_journal.push_back("accountManager(" + appId + ")");
        auto manager = std::make_shared<FakeAccountManager>(m_journal);
        manager->accounts = presetAccounts;
        manager->activeKey = presetActiveKey;
        accounts = manager.get();
        return manager;
    }
    std::shared_ptr<SDK::ContractsFactory> createContractsFactory(std::shared_ptr<Controllers::IAccountManager> accountManager,
                                                                  std::shared_ptr<IpcServerAdapter> ipcServerAdapter) override
    {
        m_journal.push_back(std::string("contractsFactory(") + (accountManager.get() == accounts ? "accounts" : "-") + "," +
                            (ipcServerAdapter.get() == ipc ? "ipc" : "-") + ")");
        // The controller only keeps the factory; the calls SDK is what uses it.
        return nullptr;
    }
    std::shared_ptr<Controllers::IAudioDeviceManager> createAudioDeviceManager() override
    {
        m_journal.push_back("audioDeviceManager");
        return audioDeviceManager;
    }
    std_utils::SinglePtr<Controllers::ICallsSdk> createCallsSdk(std_utils::SinglePtr<SDK::SDKConfig> config,
                                                                SDK::SDKCallbacks callbacks,
                                                                std::shared_ptr<Controllers::IAccountManager>,
                                                                std::shared_ptr<SDK::ContractsFactory>) override
    {
        m_journal.push_back("callsSdk");
        sdkCallbacks = std::move(callbacks);
        if (!withCallsSdk) {
            return nullptr;
        }
        sdkConfigProduct = config ? std::string(config->productCode) : std::string();
        auto sdk = std_utils::makeSingle<FakeCallsSdk>(m_journal);
        this->sdk = sdk.get();
        return sdk;
    }
    std::shared_ptr<Controllers::ICameraSettingsManager>
    createCameraSettingsManager(Controllers::ICallsSdk*, std_utils::WeakPtr<Settings::LocalSettings>) override
    {
        return cameraSettingsManager;
    }
    std::shared_ptr<Zired::Gui::IWindowManager> createWindowManager(Controllers::ICallsSdk*) override
    {
        m_journal.push_back("windowManager");
        auto manager = std::make_shared<FakeWindowManager>(m_journal);
        windows = manager.get();
        m_windowManager = manager;
        return manager;
    }
    std::shared_ptr<Zired::ICallManager> createCallManager(Controllers::ICallsSdk*,
                                                           std::weak_ptr<Zired::Gui::IWindowManager> windowManager) override
    {
        m_journal.push_back(std::string("callManager(") + (windowManager.expired() ? "no windows" : "windows") + ")");
        auto manager = std::make_shared<FakeCallManager>(m_journal);
        callManager = manager.get();
        m_callManager = manager;
        return manager;
    }
    void installQuitHandler(QApplication&, std::function<void()> handler) override
    {
        m_journal.push_back("quitHandler");
        quitHandler = std::move(handler);
    }
    std::unique_ptr<Controllers::IMessengerIntegration>
    createMessengerIntegration(const QString&, IpcServerAdapter&,
                               std::function<void(const QString&)> sendDiagnosticsReport) override
    {
        m_journal.push_back("messengerIntegration");
        callWindowReport = std::move(sendDiagnosticsReport);
        return std::move(integration);
    }
    int exec(QApplication& application) override
    {
        m_journal.push_back("exec");
        if (!scenario) {
            return 0;
        }
        QTimer::singleShot(0, &application, scenario);
        // A scenario that fails before it ends the loop must not hang the test.
        QTimer::singleShot(60000, &application, [] { QCoreApplication::exit(99); });
        return application.exec();
    }
    std::int64_t steadyNowMs() const override { return steadyMs; }
    std::int64_t wallClockNowMs() const override { return wallMs; }

    std::optional<QByteArray> sslBlock;
    // What the controller hands the log set-up as the crash reporter's sink.
    std::shared_ptr<spdlog::sinks::sink> crashSink;
    bool crashReportingFails = false;
    std::function<std::unique_ptr<Common::DiagnosticsSupport::DiagnosticsReportComposerAdapter>(
        const DesktopAppModels::PathManager&)>
        diagnosticsComposerFactory;
    // The call window's report request the controller handed the integration.
    std::function<void(const QString&)> callWindowReport;
    // Makes the adapter instead of the fake one, such as the real one with its RPC server.
    std::function<std::shared_ptr<IpcServerAdapter>(const Controllers::IpcServerSettings&)> ipcServerAdapterFactory;
    std::map<Controllers::AccountKey, QString> presetAccounts{{QStringLiteral("key-u1"), QStringLiteral("u1")}};
    std::optional<Controllers::AccountKey> presetActiveKey = QStringLiteral("key-u1");
    std::function<void()> scenario;
    std::function<void()> quitHandler;
    // What the controller gets instead of the fake adapter, such as one with a real RPC server.
    std::function<std::shared_ptr<IpcServerAdapter>()> adapterFactory;
    // Handed to the controller once, when it builds its messenger integration.
    std::unique_ptr<Controllers::IMessengerIntegration> integration;
    // Handed to the controller when it builds its audio device manager; empty gives none.
    std::shared_ptr<Controllers::IAudioDeviceManager> audioDeviceManager;
    std::shared_ptr<Controllers::ICameraSettingsManager> cameraSettingsManager;
    // Bound to the controller: call them only while it runs.
    SDK::SDKCallbacks sdkCallbacks;
    bool withCallsSdk = true;
    std::int64_t steadyMs = 1000;
    std::int64_t wallMs = 1700000000123;
    QString logsFolder;
    std::string sdkConfigProduct;

    FakeIpcServerAdapter* ipc = nullptr;
    FakeAccountManager* accounts = nullptr;
    FakeCallsSdk* sdk = nullptr;
    FakeWindowManager* windows = nullptr;
    FakeCallManager* callManager = nullptr;

private:
    Journal& m_journal;
    // The controller lets its managers go when it ends; the tests look at them afterwards.
    std::shared_ptr<FakeWindowManager> m_windowManager;
    std::shared_ptr<FakeCallManager> m_callManager;
};

// One controller run over the fakes, with its settings in a temporary folder.
class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        auto components = std::make_unique<FakeComponents>(journal);
        fakes = components.get();
        controller = std::make_unique<Controllers::AppController>(std::move(components));
        controller->init();
        // init() picks the X11 platform plug-in for the program; the tests draw nothing.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    // Runs the controller with the settings folder and `extra` options; the scenario runs inside
    // the event loop and ends it.
    int run(std::vector<std::string> extra = {}, std::function<void()> scenario = nullptr)
    {
        fakes->scenario = std::move(scenario);
        m_args = {"rudiv-erivoru", "--settings", folder.path().toStdString()};
        m_args.insert(m_args.end(), extra.begin(), extra.end());
        m_argv.clear();
        for (auto& arg : m_args) {
            m_argv.push_back(arg.data());
        }
        m_argv.push_back(nullptr);
        return controller->run(static_cast<int>(m_args.size()), m_argv.data());
    }

    // Delivers the queued requests of the adapter.
    static void deliverQueued() { QCoreApplication::sendPostedEvents(); }
    static void finish() { QCoreApplication::exit(0); }

    QTemporaryDir folder;
    Journal journal;
    FakeComponents* fakes = nullptr;
    std::unique_ptr<Controllers::AppController> controller;

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
};

} // namespace ControllerFakes

#include "controller/media_devices.h"

#include <QDebug>

#include <algorithm>
#include <utility>

#include "controller/app_controller.h"
#include "controller/controller_check.h"
#include "settings/local_settings.h"
#include "settings/video_codecs_settings_manager.h"

namespace Utils {

SDK::MediaDeviceType convert(const Controllers::AudioDeviceType& type)
{
    return type == Controllers::AudioDeviceType::MICROPHONE ? SDK::MediaDeviceType::MICROPHONE : SDK::MediaDeviceType::SPEAKER;
}

std::vector<SDK::MediaDeviceInfo> convert(std::vector<Controllers::AudioDeviceInfo> devices)
{
    std::erase_if(devices, [](const auto& device) { return device.is_ejected || device.isEmpty(); });
    // The messenger takes the first record for the system's default device.
    const auto defaultDevice =
        std::find_if(devices.begin(), devices.end(), [](const auto& device) { return device.id == "default"; });
    if (defaultDevice != devices.end() && defaultDevice != devices.begin()) {
        std::iter_swap(devices.begin(), defaultDevice);
    }
    std::vector<SDK::MediaDeviceInfo> records;
    records.reserve(devices.size());
    for (auto& device : devices) {
        SDK::MediaDeviceInfo record;
        record.id = std::move(device.id);
        record.name = std::move(device.name);
        record.flag1 = device.is_ejected;
        record.flag2 = device.is_preferred;
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace Utils

namespace Controllers {

namespace {

bool isInCall(Zired::SessionState state)
{
    return state == Zired::SessionState::CONNECTED || state == Zired::SessionState::ON_HOLD;
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

const char* modeText(bool selectDeviceById) { return selectDeviceById ? "UID" : "name"; }

} // namespace

void AppController::apiChangeMyMedia(const SDK::ApiReqId&, const SDK::CallId& callId, bool microOn, bool cameraOn)
{
    if (!m_callsSDK) {
        CONTROLLER_CHECK_MSG(false, "m_callsSDK", "CallsSDK must be alive");
        return;
    }
    if (!m_callsSDK->hasCallModel(callId)) {
        qWarning().noquote().nospace() << "AppController::apiChangeMyMedia(): call " << callId << " is not found, ignore";
        return;
    }
    m_callsSDK->toggleMicrophoneIfNeeded(callId, microOn);
    m_callsSDK->toggleCameraIfNeeded(callId, cameraOn);
}

void AppController::apiChangeMediaSettings(const SDK::ApiReqId&, std::optional<SDK::CallId> callId,
                                           const std::optional<SDK::MediaDeviceId>& targetMicro,
                                           const std::optional<SDK::MediaDeviceId>& targetSpeaker,
                                           const std::optional<SDK::MediaDeviceId>& targetCamera, std::optional<bool> microOn,
                                           std::optional<bool> cameraOn, std::optional<uint32_t> volumeLevel,
                                           std::optional<bool> volumeMute, bool selectDeviceById)
{
    if (callId) {
        if (!m_callsSDK) {
            CONTROLLER_CHECK_MSG(false, "m_callsSDK", "CallsSDK must be alive");
            return;
        }
        if (!m_callsSDK->hasCallModel(*callId)) {
            qWarning().noquote() << "AppController::apiChangeMediaSettings(): call" << *callId << "is not found, ignore";
            return;
        }
    }
    const SDK::CallId* call = callId ? &*callId : nullptr;
    if (targetMicro) {
        applyAudioPreference(call, AudioDeviceType::MICROPHONE, *targetMicro, selectDeviceById);
    }
    if (targetSpeaker) {
        applyAudioPreference(call, AudioDeviceType::SPEAKER, *targetSpeaker, selectDeviceById);
    }
    if (targetCamera) {
        applyVideoPreference(call, *targetCamera, selectDeviceById);
    }
    if (!call || !m_callsSDK) {
        return;
    }
    if (microOn) {
        m_callsSDK->toggleMicrophoneIfNeeded(*call, *microOn);
    }
    if (cameraOn) {
        m_callsSDK->toggleCameraIfNeeded(*call, *cameraOn);
    }
    if (volumeLevel || volumeMute) {
        calls::Volume volume;
        volume.current = volumeLevel.value_or(0);
        volume.mute = volumeMute.value_or(false);
        m_callsSDK->setSpeakerVolume(*call, volume);
    }
}

void AppController::setPreferredMedia(const Zired::CallState* state)
{
    if (!state) {
        qCritical() << "AppController::setPreferredMedia(): null state";
        return;
    }
    // The state lives in the call manager, which the device changes below may touch.
    const SDK::CallId callId = state->callId;
    const bool byId = state->selectDeviceById;
    const auto micro = state->preferredMicro;
    const auto speaker = state->preferredSpeaker;
    const auto camera = state->preferredCamera;
    const auto microOn = state->microOn;
    const auto cameraOn = state->cameraOn;
    if (micro) {
        applyAudioPreference(&callId, AudioDeviceType::MICROPHONE, *micro, byId);
    }
    if (speaker) {
        applyAudioPreference(&callId, AudioDeviceType::SPEAKER, *speaker, byId);
    }
    if (camera) {
        applyVideoPreference(&callId, *camera, byId);
    }
    if ((microOn || cameraOn) && !m_callsSDK) {
        CONTROLLER_CHECK_MSG(false, "m_callsSDK", "CallsSDK must be alive");
        return;
    }
    if (microOn) {
        m_callsSDK->toggleMicrophoneIfNeeded(callId, *microOn);
    }
    if (cameraOn) {
        m_callsSDK->toggleCameraIfNeeded(callId, *cameraOn);
    }
}

void AppController::applyAudioPreference(const SDK::CallId* callId, AudioDeviceType type, const SDK::MediaDeviceId& deviceId,
                                         bool selectDeviceById) const
{
    const char* label = type == AudioDeviceType::MICROPHONE ? "(MICROPHONE)" : "(SPEAKER)";
    const QString prefix = QStringLiteral("AppController::applyAudioPreference") + QLatin1String(label) + QStringLiteral(": ");
    if (deviceId.empty()) {
        qWarning().noquote().nospace() << prefix << " empty device ID";
        return;
    }
    qInfo().noquote().nospace() << prefix << modeText(selectDeviceById) << " " << fromUtf8(deviceId);
    if (!m_callsSDK) {
        CONTROLLER_CHECK(false, "m_callsSDK");
        return;
    }

    std::optional<SDK::CallId> call;
    if (callId) {
        call = *callId;
    } else if (m_callsSDK->hasAnyCallModel()) {
        call = m_callsSDK->getFirstCallId();
    }
    std::shared_ptr<IAudioDeviceSelector> selector;
    if (!call) {
        if (!m_audioDeviceManager) {
            qCritical().noquote().nospace() << prefix << "null audio device manager";
        } else {
            selector = m_audioDeviceManager->getSelector().lock();
        }
        if (!selector) {
            qCritical().noquote().nospace() << prefix << "null audio device selector";
            return;
        }
    }

    SDK::MediaDeviceId id = deviceId;
    if (deviceId != "default" && !selectDeviceById) {
        const std::vector<AudioDeviceInfo> devices =
            call ? m_callsSDK->getDevicesByType(*call, type) : selector->getDevices(type);
        const auto found =
            std::find_if(devices.begin(), devices.end(), [&deviceId](const auto& device) { return device.name == deviceId; });
        if (found == devices.end() || found->isEmpty()) {
            qWarning().noquote().nospace() << prefix << "failure, " << (found == devices.end() ? "null device" : "empty device");
            return;
        }
        id = found->id;
    }
    qInfo().noquote().nospace() << prefix << "device found";
    if (call) {
        m_callsSDK->changeAudioDevice(*call, type, id);
    } else {
        // The selector announces the device it activates, which sends the new list to the messenger.
        selector->selectDevice(type, id);
    }
}

void AppController::applyVideoPreference(const SDK::CallId* callId, const SDK::MediaDeviceId& deviceId,
                                         bool selectDeviceById) const
{
    if (deviceId.empty()) {
        qWarning() << "AppController::applyVideoPreference(): empty device ID";
        return;
    }
    qInfo().noquote().nospace() << "AppController::applyVideoPreference(): " << modeText(selectDeviceById) << ": "
                                << fromUtf8(deviceId);
    if (!m_callsSDK) {
        CONTROLLER_CHECK(false, "m_callsSDK");
        return;
    }
    const SDK::GenericCameraInfo camera =
        selectDeviceById ? m_callsSDK->getCameraById(deviceId) : m_callsSDK->getCameraByName(deviceId);
    if (camera.isEmpty()) {
        qWarning().noquote() << "AppController::applyVideoPreference(): camera with" << modeText(selectDeviceById)
                             << fromUtf8(deviceId) << "not found";
        return;
    }
    if (callId) {
        m_callsSDK->switchInCallCamera(*callId, camera);
        return;
    }
    if (m_callsSDK->hasAnyCallModel()) {
        m_callsSDK->switchInCallCamera(m_callsSDK->getFirstCallId(), camera);
        return;
    }
    if (!m_cameraSettingsManager) {
        qCritical() << "AppController::applyVideoPreference(): null camera settings manager";
        return;
    }
    SDK::VideoSettings settings = m_cameraSettingsManager->loadCameraSettings();
    if (settings.camera == camera) {
        return;
    }
    settings.camera = SDK::GenericCameraInfo(camera.getDescription(), camera.getDeviceName(), camera.getDeviceId());
    // The stored format belonged to the former camera.
    settings.format = SDK::GenericCameraViewSettings(-1, -1, 0, camera::CaptureFormat::Invalid, 0);
    saveVideoSettings(settings);
    onCameraListChanged();
}

SDK::SDKCallbacks AppController::sdkCallbacks()
{
    return SDK::SDKCallbacks{[this] {
                                 if (!m_cameraSettingsManager) {
                                     CONTROLLER_CHECK_MSG(m_cameraSettingsManager, "m_cameraSettingsManager",
                                                          "CameraSettingsManager must be alive");
                                     return SDK::VideoSettings{};
                                 }
                                 return m_cameraSettingsManager->loadCameraSettings();
                             },
                             [this] {
                                 if (!m_videoCodecsSettingsManager) {
                                     CONTROLLER_CHECK_MSG(m_videoCodecsSettingsManager, "m_videoCodecsSettingsManager",
                                                          "VideoCodecsSettingsManager must be alive");
                                     return SDK::VideoCodecs{};
                                 }
                                 return m_videoCodecsSettingsManager->loadVideoCodecsSettings();
                             },
                             [this](const SDK::VideoSettings& settings) { saveVideoSettings(settings); }};
}

void AppController::saveVideoSettings(const SDK::VideoSettings& settings) const
{
    if (m_cameraSettingsManager) {
        m_cameraSettingsManager->saveCameraSettings(settings);
    }
    if (m_callsSDK) {
        m_callsSDK->applyVideoSettings(settings);
    }
    if (Settings::LocalSettings* localSettings = m_localSettingsWeak.get()) {
        localSettings->save();
    }
}

void AppController::onMicrophoneStateChanged(const SDK::CallId& callId)
{
    qInfo() << "AppController::onMicrophoneStateChanged():" << callId;
    if (!hasCallManager()) {
        return;
    }
    const Zired::CallState* state = m_callManager->getCallStateByCallId(callId);
    if (!state) {
        qCritical() << "AppController::onMicrophoneStateChanged(): can't find a call session state by call ID";
        return;
    }
    if (isInCall(state->sessionState) && m_callsSDK && m_callsSDK->hasCallModel(callId)) {
        Q_EMIT m_ipcServerAdapter->notifyCallMediaState(std::nullopt, callId, SDK::MediaDeviceType::MICROPHONE,
                                                        m_callsSDK->isMicrophoneOn(callId));
    }
}

void AppController::onCameraStreamEnabledInCall(const SDK::CallId& callId, long cameraStreamId, bool enabled)
{
    qInfo().noquote().nospace() << "AppController::onCameraStreamEnabledInCall(" << callId << ", " << cameraStreamId
                                << "): " << (enabled ? "true" : "false");
    if (!hasCallManager()) {
        return;
    }
    const Zired::CallState* state = m_callManager->getCallStateByCallId(callId);
    if (!state) {
        qCritical().noquote() << "AppController::onCameraStreamEnabledInCall(): can't find a call session state by ID" << callId;
        return;
    }
    if (isInCall(state->sessionState) && m_callsSDK && m_callsSDK->hasCallModel(callId) &&
        m_callsSDK->getCameraStreamId(callId) == cameraStreamId) {
        Q_EMIT m_ipcServerAdapter->notifyCallMediaState(std::nullopt, callId, SDK::MediaDeviceType::CAMERA, enabled);
    }
}

void AppController::onCameraStreamChanged(long cameraStreamId, const SDK::GenericCameraInfo& camera, bool started)
{
    qInfo().noquote().nospace() << "AppController::onCameraStreamChanged(" << cameraStreamId
                                << "): " << (started ? "true" : "false");
    if (!m_currentCallSessionId) {
        qWarning() << "AppController::onCameraStreamChanged(): no current call session";
        return;
    }
    if (!hasCallManager()) {
        return;
    }
    const QString reqId = *m_currentCallSessionId;
    const Zired::CallState* state = m_callManager->getCallStateByReqId(reqId);
    if (!state) {
        qCritical().noquote() << "AppController::onCameraStreamChanged(): can't find a call session state by current ID" << reqId;
        m_currentCallSessionId.reset();
        return;
    }
    const SDK::CallId callId = state->callId;
    if (isInCall(state->sessionState) && m_callsSDK && m_callsSDK->hasCallModel(callId) &&
        m_callsSDK->getCameraStreamId(callId) == cameraStreamId && m_callsSDK->getActiveCameraInfo(callId) == camera) {
        Q_EMIT m_ipcServerAdapter->notifyCallMediaState(std::nullopt, callId, SDK::MediaDeviceType::CAMERA, started);
    }
}

void AppController::onCameraListChanged() const
{
    if (!m_ipcServerAdapter || !m_callsSDK) {
        qCritical() << "AppController::onCameraListChanged(): aborted";
        return;
    }
    if (!m_cameraSettingsManager) {
        qWarning() << "AppController::onCameraListChanged(): null camera settings manager";
    }
    const std::vector<SDK::GenericCameraInfo> cameras = m_callsSDK->getAvailableCamerasList();
    std::optional<SDK::GenericCameraInfo> stored;
    if (!cameras.empty() && m_cameraSettingsManager) {
        stored = m_cameraSettingsManager->loadCameraSettings().camera;
    }
    SDK::MediaDeviceInfoVec records;
    for (const auto& camera : cameras) {
        if (camera.isEmpty()) {
            continue;
        }
        SDK::MediaDeviceInfo record;
        record.id = camera.getDeviceId();
        record.name = camera.getDeviceName();
        record.flag2 = stored && !stored->isEmpty() && *stored == camera;
        records.push_back(std::move(record));
    }
    qInfo() << "AppController::onCameraListChanged(): begin camera list";
    for (const auto& record : records) {
        qInfo().noquote().nospace() << "Camera: id=" << fromUtf8(record.id) << ", name=" << fromUtf8(record.name)
                                    << ", preferred=" << (record.flag2 ? "true" : "false");
    }
    qInfo() << "AppController::onCameraListChanged(): end camera list";
    Q_EMIT m_ipcServerAdapter->notifyMediaDeviceState(SDK::MediaDeviceType::CAMERA, records);
}

void AppController::onAudioDeviceListChanged(AudioDeviceType type) const
{
    onAudioDeviceListChangedForReason(type, QStringLiteral("list of"));
}

void AppController::onAudioDeviceListChangedForReason(AudioDeviceType type, const QString& reason) const
{
    if (!m_audioDeviceManager) {
        CONTROLLER_CHECK_MSG(false, "m_audioDeviceManager", "No AudioDeviceManager");
        return;
    }
    const std::shared_ptr<IAudioDeviceSelector> selector = m_audioDeviceManager->getSelector().lock();
    if (!selector) {
        CONTROLLER_CHECK_MSG(false, "devSelector", "No AudioDeviceSelector");
        return;
    }
    const char* label = type == AudioDeviceType::SPEAKER ? "SPEAKER-device" : "MICROPHONE-device";
    std::vector<AudioDeviceInfo> devices = selector->getDevices(type);
    qDebug().noquote() << "Updated" << label << reason << "list size:" << devices.size();
    const std::vector<SDK::MediaDeviceInfo> records = Utils::convert(std::move(devices));
    if (!records.empty() && records.front().id != "default") {
        qCritical().noquote() << "No default" << label << "in an updated non-empty list";
    }
    if (!m_ipcServerAdapter) {
        CONTROLLER_CHECK_MSG(false, "m_ipcServerAdapter", "No IPC server adapter");
        return;
    }
    Q_EMIT m_ipcServerAdapter->notifyMediaDeviceState(Utils::convert(type), records);
}

void AppController::connectIpcServerTo(IAudioDeviceManager* devManager)
{
    if (!devManager) {
        CONTROLLER_CHECK(false, "devManager");
        return;
    }
    const std::shared_ptr<IAudioDeviceSelector> selector = devManager->getSelector().lock();
    if (!selector) {
        qWarning() << "AppController::connectIpcServerTo(): no device selector";
        return;
    }
    IAudioDeviceSelector* sender = selector.get();
    connect(sender, &IAudioDeviceSelector::gotDeviceListUpdated, this,
            [this](AudioDeviceType type, bool) { onAudioDeviceListChanged(type); });
    connect(sender, &IAudioDeviceSelector::gotDeviceChanged, this,
            [this](AudioDeviceType type, const std::string&, const std::string&) { onAudioDeviceListChanged(type); });
    connect(sender, &IAudioDeviceSelector::gotDefaultDeviceChanged, this,
            [this](AudioDeviceType type) { onAudioDeviceListChangedForReason(type, QStringLiteral("default")); });
}

void AppController::connectIpcServerToCameras()
{
    if (!m_callsSDK) {
        qWarning() << "AppController::connectIpcServerToCameras(): the program has no calls SDK; no camera list";
    } else {
        ICallsSdk* sdk = m_callsSDK.get();
        connect(sdk, &ICallsSdk::gotCameraAdded, this, &AppController::onCameraListChanged);
        connect(sdk, &ICallsSdk::gotCameraDeleted, this, &AppController::onCameraListChanged);
        connect(sdk, &ICallsSdk::gotInCallCameraSwitched, this, &AppController::onCameraListChanged);
    }
    onCameraListChanged();
}

} // namespace Controllers

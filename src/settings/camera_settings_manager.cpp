#include "settings/camera_settings_manager.h"

#include "settings/local_settings.h"
#include "settings/settings_utils.h"

namespace app::common::app_models::camera {

namespace {

// The group, or null (after the weak link's own report) when the local settings are gone.
Settings::VideoConfSettings* videoGroup(const std_utils::WeakPtr<Settings::LocalSettings>& localSettings)
{
    try {
        return &localSettings.ref().getGroupRef<Settings::VideoConfSettings>();
    } catch (const std_utils::single_ptr::NoObjectError&) {
        return nullptr;
    }
}

std::string toUtf8(const QString& text) { return text.toUtf8().toStdString(); }

} // namespace

CameraSettingsManager::CameraSettingsManager(std_utils::WeakPtr<SDK::ICameraLookup> sdk,
                                             std_utils::WeakPtr<Settings::LocalSettings> localSettings,
                                             ExtendedFormatsSwitch extendedFormats)
    : m_sdk(std::move(sdk))
    , m_localSettings(std::move(localSettings))
    , m_extendedFormats(extendedFormats ? std::move(extendedFormats)
                                        : ExtendedFormatsSwitch(&Settings::isExtendedCaptureFormatsEnabled))
{
}

SDK::VideoSettings CameraSettingsManager::loadCameraSettings()
{
    SDK::VideoSettings settings;
    settings.format = SDK::GenericCameraViewSettings(-1, -1, 0, ::camera::CaptureFormat::Invalid, 0);
    settings.mirror = false;

    const Settings::VideoConfSettings* group = videoGroup(m_localSettings);
    if (group == nullptr) {
        return settings;
    }
    if (group->cameraResolution) {
        settings.format.setResolution(*group->cameraResolution);
    }
    settings.format.setCaptureFormat(
        ::camera::captureFormatFromName(toUtf8(group->cameraPixelFormat.value_or(QStringLiteral("INVALID")))));
    settings.mirror = group->mirrorCameraForMe.valueOr(true);

    actualize(settings, group->cameraUid, group->cameraDevice);
    return settings;
}

void CameraSettingsManager::actualize(SDK::VideoSettings& settings, const QString& cameraUid, const QString& cameraDevice) const
{
    const SDK::ICameraLookup* sdk = m_sdk.get();
    if (sdk == nullptr) {
        return;
    }
    settings.camera = cameraUid.isEmpty() ? SDK::GenericCameraInfo() : sdk->getCameraById(toUtf8(cameraUid));
    if (settings.camera.isEmpty()) {
        settings.camera = sdk->getCameraByName(cameraDevice);
    }
    if (settings.camera.isEmpty()) {
        settings.camera = sdk->getDefaultCamera();
    }

    const SDK::AvailableCameraFormats formats = sdk->getAvailableCameraFormats(settings.camera);
    if (formats.empty()) {
        return;
    }
    const QSize wanted = settings.format.getResolution();
    const bool counts = wanted.width() >= 0 && wanted.height() >= 0 && !(wanted.width() == 0 && wanted.height() == 0);
    if (counts) {
        const bool samePixelFormat = m_extendedFormats();
        for (const auto& offered : formats) {
            if (offered.getResolution() == wanted &&
                (!samePixelFormat || offered.getCaptureFormat() == settings.format.getCaptureFormat())) {
                return;
            }
        }
    }
    settings.format = formats.back();
}

void CameraSettingsManager::saveCameraSettings(const SDK::VideoSettings& settings) const
{
    Settings::VideoConfSettings* group = videoGroup(m_localSettings);
    if (group == nullptr) {
        return;
    }
    if (!settings.camera.isEmpty()) {
        group->cameraUid = QString::fromStdString(settings.camera.getDeviceId());
        group->cameraDevice = QString::fromStdString(settings.camera.getDeviceName());
    }
    const QSize resolution = settings.format.getResolution();
    if (resolution.width() >= 0 && resolution.height() >= 0) {
        group->cameraResolution = resolution;
    } else {
        group->cameraResolution.reset();
    }
    if (m_extendedFormats()) {
        const std::string_view name = ::camera::captureFormatName(settings.format.getCaptureFormat());
        group->cameraPixelFormat = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    } else {
        group->cameraPixelFormat.reset();
    }
    group->mirrorCameraForMe = settings.mirror;
}

} // namespace app::common::app_models::camera

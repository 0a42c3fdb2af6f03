#pragma once

#include <QSettings>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "settings/app_settings_manager.h"

namespace CallsHost {

// The messenger's application settings as the calls library sees them, kept in an INI file so that
// the service's port is remembered from one run to the next. Only the calls settings are known.
class HostSettings final : public AppSettings::IAppSettingsProvider,
                           public AppSettings::IAppSettingsReader,
                           public AppSettings::IAppSettingsWriter,
                           public AppSettings::IAppSettingsManager,
                           public std::enable_shared_from_this<HostSettings> {
public:
    explicit HostSettings(const std::filesystem::path& file);

    std::optional<CoreTypes::Settings::SettingValue> settingValue(AppSettings::AppSettingId::Id id) const override;
    void set(AppSettings::AppSettingId::Id id, CoreTypes::Settings::SettingValue value) override;

    AppSettings::Snapshot settings() const override;
    void attachObserver(std::weak_ptr<AppSettings::IAppSettingsObserver> observer) override;
    void detachObserver(std::weak_ptr<AppSettings::IAppSettingsObserver> observer) override;

    std::shared_ptr<AppSettings::IAppSettingsProvider> getSettingsProvider() const override;
    std::shared_ptr<AppSettings::IAppSettingsReader> getSettingsReader() const override;
    std::shared_ptr<AppSettings::IAppSettingsWriter> getSettingsWriter() const override;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_file;
    std::vector<std::weak_ptr<AppSettings::IAppSettingsObserver>> m_observers;
};

// Chooses the service's audio devices in its own settings file under the settings folder (group
// "debug", read by the service at start): the test device with these WAV files when either is set,
// the system's otherwise. False when the file cannot be written.
bool writeServiceAudioDevices(const std::filesystem::path& settingsDirectory, const std::string& inputWav,
                              const std::string& outputWav);

} // namespace CallsHost

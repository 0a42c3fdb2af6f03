#pragma once

#include <QSettings>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "callsmanager/app_settings.h"

namespace CallsHost {

// The messenger's application settings as the calls library sees them, kept in an INI file so that
// the service's port is remembered from one run to the next. Only the calls settings are known.
class HostSettings final : public AppSettings::AppSettingsReader,
                           public AppSettings::AppSettingsWriter,
                           public AppSettings::IAppSettingsManager,
                           public std::enable_shared_from_this<HostSettings> {
public:
    explicit HostSettings(const std::filesystem::path& file);

    std::optional<CoreTypes::Settings::SettingValue> settingValue(AppSettings::AppSettingId::Id id) const override;
    void set(AppSettings::AppSettingId::Id id, CoreTypes::Settings::SettingValue value) override;

    std::shared_ptr<AppSettings::AppSettingsReader> getSettingsReader() const override;
    std::shared_ptr<AppSettings::AppSettingsWriter> getSettingsWriter() const override;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_file;
};

} // namespace CallsHost

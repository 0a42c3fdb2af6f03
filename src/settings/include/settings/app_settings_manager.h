#pragma once

// The messenger's application settings as one handle: a provider (snapshot and change observers), a
// reader and a writer, all views of one settings object. The settings stores hand one out
// (AppSettings::create); the messenger gives one to libcalls, which reads and writes through it.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "settings/app_setting_id.h"
#include "settings/setting_value.h"

namespace AppSettings {

using CoreTypes::Settings::SettingValue;

struct AppSetting {
    AppSettingId::Id id;
    std::string_view key;
    std::optional<SettingValue> value;
};

using Snapshot = std::shared_ptr<const std::vector<AppSetting>>;
using IAppSettingsProvider = CoreTypes::Settings::ISettingsProvider<Snapshot, AppSettingId::Id>;
using IAppSettingsReader = CoreTypes::Settings::ISettingsReader<AppSettingId::Id>;
using IAppSettingsWriter = CoreTypes::Settings::ISettingsWriter<AppSettingId::Id>;
using IAppSettingsObserver = CoreTypes::Settings::IChangedObserver<AppSettingId::Id>;

class RUDIV_EXPORT IAppSettingsManager {
public:
    virtual ~IAppSettingsManager() = default;
    virtual std::shared_ptr<IAppSettingsProvider> getSettingsProvider() const = 0;
    virtual std::shared_ptr<IAppSettingsReader> getSettingsReader() const = 0;
    virtual std::shared_ptr<IAppSettingsWriter> getSettingsWriter() const = 0;
};

} // namespace AppSettings

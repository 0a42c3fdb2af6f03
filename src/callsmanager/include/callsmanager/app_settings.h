#pragma once

// The messenger's application settings as the calls manager reads and writes them. The messenger
// implements these interfaces; the library only calls them.

#include <memory>

#include "platform/export.h"
#include "settings/app_setting_id.h"
#include "settings/setting_value.h"

namespace AppSettings {

using AppSettingsReader = CoreTypes::Settings::ISettingsReader<AppSettingId::Id>;
using AppSettingsWriter = CoreTypes::Settings::ISettingsWriter<AppSettingId::Id>;

class RUDIV_EXPORT IAppSettingsManager {
public:
    virtual ~IAppSettingsManager() = default;
    virtual std::shared_ptr<AppSettingsReader> getSettingsReader() const = 0;
    virtual std::shared_ptr<AppSettingsWriter> getSettingsWriter() const = 0;
};

} // namespace AppSettings

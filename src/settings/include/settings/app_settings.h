#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/observer_storage.h"
#include "settings/app_setting_id.h"
#include "settings/app_settings_manager.h"
#include "settings/setting_value.h"
#include "settings/settings_storage.h"

// The typed application settings of the messenger components, over a settings storage.
namespace AppSettings {

struct DefaultSetting {
    AppSettingId::Id id;
    std::string_view key; // the storage key
    std::optional<SettingValue> defaultValue;
};

// The 22 rows, the position of each equal to its id; throws Utilities::CheckException
// "Wrong order of keys" otherwise.
std::span<const DefaultSetting> getDefaults();

// Every value is kept in one immutable snapshot that each change replaces as a whole; observers hear
// of every change on the changing thread.
class SettingsProvider : public IAppSettingsProvider, public IAppSettingsWriter, public IAppSettingsReader {
public:
    // Throws Utilities::CheckException for a null storage or empty defaults.
    SettingsProvider(std::shared_ptr<Storage::ISettingsStorage> storage, std::span<const DefaultSetting> defaults);
    ~SettingsProvider() override;

    // A provider over the defaults table, already initialised.
    static std::shared_ptr<SettingsProvider> create(std::shared_ptr<Storage::ISettingsStorage> storage);

    Snapshot settings() const override;
    void attachObserver(std::weak_ptr<IAppSettingsObserver> observer) override;
    void detachObserver(std::weak_ptr<IAppSettingsObserver> observer) override;
    // Stores the value (the write finishes later on the storage's thread) and notifies at once.
    void set(AppSettingId::Id id, SettingValue value) override;
    std::optional<SettingValue> settingValue(AppSettingId::Id id) const override;

    void init();
    // Stored values over the defaults, in table order.
    std::vector<AppSetting> loadSettings() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<Storage::ISettingsStorage> m_storage;
    std::span<const DefaultSetting> m_defaults;
    Snapshot m_snapshot;
    Utilities::MethodObserverComposer<IAppSettingsObserver> m_observers;
    // Values set here, laid over every rebuilt snapshot: their writes may still wait on the
    // storage's thread when the storage is read again.
    std::map<AppSettingId::Id, SettingValue> m_setValues;
};

// One provider over the storage, handed out as provider, reader and writer.
std::shared_ptr<IAppSettingsManager> create(std::shared_ptr<Storage::ISettingsStorage> storage);

} // namespace AppSettings

#pragma once

// The messenger's application settings as a test host keeps them: a plain map.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "settings/app_settings_manager.h"

namespace CallsTest {

class FakeSettings final : public AppSettings::IAppSettingsProvider,
                           public AppSettings::IAppSettingsReader,
                           public AppSettings::IAppSettingsWriter {
public:
    AppSettings::Snapshot settings() const override
    {
        std::lock_guard lock(m_mutex);
        auto snapshot = std::make_shared<std::vector<AppSettings::AppSetting>>();
        for (const auto& [id, value] : m_values) {
            snapshot->push_back({id, {}, value});
        }
        return snapshot;
    }
    void attachObserver(std::weak_ptr<AppSettings::IAppSettingsObserver> observer) override
    {
        std::lock_guard lock(m_mutex);
        m_observers.push_back(std::move(observer));
    }
    void detachObserver(std::weak_ptr<AppSettings::IAppSettingsObserver> observer) override
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_observers,
                      [&observer](const auto& held) { return !held.owner_before(observer) && !observer.owner_before(held); });
    }
    std::optional<CoreTypes::Settings::SettingValue> settingValue(AppSettings::AppSettingId::Id id) const override
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_values.find(id);
        return found == m_values.end() ? std::nullopt : std::optional(found->second);
    }
    void set(AppSettings::AppSettingId::Id id, CoreTypes::Settings::SettingValue value) override
    {
        std::vector<std::weak_ptr<AppSettings::IAppSettingsObserver>> observers;
        {
            std::lock_guard lock(m_mutex);
            m_values.insert_or_assign(id, value);
            observers = m_observers;
        }
        for (const auto& weak : observers) {
            if (const auto observer = weak.lock()) {
                observer->onSettingsChanged(id, value);
            }
        }
    }
    void erase(AppSettings::AppSettingId::Id id)
    {
        std::lock_guard lock(m_mutex);
        m_values.erase(id);
    }

private:
    mutable std::mutex m_mutex;
    std::map<AppSettings::AppSettingId::Id, CoreTypes::Settings::SettingValue> m_values;
    std::vector<std::weak_ptr<AppSettings::IAppSettingsObserver>> m_observers;
};

class FakeAppSettingsManager final : public AppSettings::IAppSettingsManager {
public:
    explicit FakeAppSettingsManager(std::shared_ptr<FakeSettings> settings)
        : m_settings(std::move(settings))
    {
    }
    std::shared_ptr<AppSettings::IAppSettingsProvider> getSettingsProvider() const override { return m_settings; }
    std::shared_ptr<AppSettings::IAppSettingsReader> getSettingsReader() const override
    {
        return m_reader ? m_settings : nullptr;
    }
    std::shared_ptr<AppSettings::IAppSettingsWriter> getSettingsWriter() const override { return m_settings; }
    void withoutReader() { m_reader = false; }

private:
    std::shared_ptr<FakeSettings> m_settings;
    bool m_reader = true;
};

} // namespace CallsTest

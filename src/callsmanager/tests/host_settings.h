#pragma once

// The messenger's application settings as a test host keeps them: a plain map.

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "callsmanager/app_settings.h"

namespace CallsTest {

class FakeSettings final : public AppSettings::AppSettingsReader, public AppSettings::AppSettingsWriter {
public:
    std::optional<CoreTypes::Settings::SettingValue> settingValue(AppSettings::AppSettingId::Id id) const override
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_values.find(id);
        return found == m_values.end() ? std::nullopt : std::optional(found->second);
    }
    void set(AppSettings::AppSettingId::Id id, CoreTypes::Settings::SettingValue value) override
    {
        std::lock_guard lock(m_mutex);
        m_values.insert_or_assign(id, std::move(value));
    }
    void erase(AppSettings::AppSettingId::Id id)
    {
        std::lock_guard lock(m_mutex);
        m_values.erase(id);
    }

private:
    mutable std::mutex m_mutex;
    std::map<AppSettings::AppSettingId::Id, CoreTypes::Settings::SettingValue> m_values;
};

class FakeAppSettingsManager final : public AppSettings::IAppSettingsManager {
public:
    explicit FakeAppSettingsManager(std::shared_ptr<FakeSettings> settings)
        : m_settings(std::move(settings))
    {
    }
    std::shared_ptr<AppSettings::AppSettingsReader> getSettingsReader() const override { return m_reader ? m_settings : nullptr; }
    std::shared_ptr<AppSettings::AppSettingsWriter> getSettingsWriter() const override { return m_settings; }
    void withoutReader() { m_reader = false; }

private:
    std::shared_ptr<FakeSettings> m_settings;
    bool m_reader = true;
};

} // namespace CallsTest

#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_storage.h"

// An in-memory storage that records the asynchronous writes it is asked for. Writes started with
// setValueAsync are applied only when `applyAsyncWrites` is on, so a test can hold them "in flight".
class FakeSettingsStorage final : public Storage::ISettingsStorage {
public:
    std::uint64_t version() const override { return 1234; }

    Coroutine::Task<> setValue(std::string key, Storage::SettingValue value) override
    {
        put(key, std::move(value));
        co_return;
    }

    void setValueAsync(std::string_view key, Storage::SettingValue value) override
    {
        std::lock_guard lock(m_mutex);
        asyncWrites.emplace_back(std::string(key), value);
        if (applyAsyncWrites) {
            m_values.insert_or_assign(std::string(key), std::move(value));
        }
    }

    std::optional<Storage::SettingValue> getValue(std::string_view key) const override
    {
        std::lock_guard lock(m_mutex);
        const auto iter = m_values.find(std::string(key));
        return iter == m_values.end() ? std::nullopt : std::optional<Storage::SettingValue>(iter->second);
    }

    Coroutine::Task<std::optional<Storage::SettingValue>> getValueAsync(std::string key) const override
    {
        co_return getValue(key);
    }

    void remove(std::string_view key) override
    {
        std::lock_guard lock(m_mutex);
        m_values.erase(std::string(key));
    }

    void cleanup() override
    {
        std::lock_guard lock(m_mutex);
        m_values.clear();
    }

    void put(const std::string& key, Storage::SettingValue value)
    {
        std::lock_guard lock(m_mutex);
        m_values.insert_or_assign(key, std::move(value));
    }

    bool applyAsyncWrites = true;
    std::vector<std::pair<std::string, Storage::SettingValue>> asyncWrites;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Storage::SettingValue> m_values;
};

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/coroutine/task.h"
#include "settings/setting_value.h"

namespace Storage {

using CoreTypes::Settings::SettingValue;

// Typed key-value settings in an INI file that records its schema version. Each value is kept with
// its alternative, so it reads back as the alternative it was written as. Reads run on the
// caller's thread, writes on the storage's own coroutine thread; every write syncs the file
// (written to a temporary file and renamed into place).
class ISettingsStorage {
public:
    virtual ~ISettingsStorage() = default;

    virtual std::uint64_t version() const = 0;
    // Completes once the value is in the file; writes nothing unless awaited.
    virtual Coroutine::Task<> setValue(std::string key, SettingValue value) = 0;
    // Starts the write and returns; failures are logged.
    virtual void setValueAsync(std::string_view key, SettingValue value) = 0;
    virtual std::optional<SettingValue> getValue(std::string_view key) const = 0;
    // The read of getValue, on the storage's thread.
    virtual Coroutine::Task<std::optional<SettingValue>> getValueAsync(std::string key) const = 0;
    virtual void remove(std::string_view key) = 0;
    // Clears every key, the version included.
    virtual void cleanup() = 0;
};

// Opens (or creates) the file. A file that cannot be read or parsed throws
// Utilities::CheckException "Setting is invalid!". An existing version is kept as it is.
std::shared_ptr<ISettingsStorage> createSettingsStorage(std::filesystem::path path, std::uint64_t version);

} // namespace Storage

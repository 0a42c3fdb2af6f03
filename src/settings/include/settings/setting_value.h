#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A typed setting value and the interfaces of providers that hold settings by id.
namespace CoreTypes::Settings {

// The alternative's position is kept with the value in a settings storage file: never reorder.
using SettingValue = std::variant<std::filesystem::path,    // 0
                                  std::string,              // 1, UTF-8
                                  std::uint64_t,            // 2
                                  std::int64_t,             // 3
                                  double,                   // 4
                                  bool,                     // 5
                                  std::vector<std::string>, // 6
                                  std::vector<std::int64_t> // 7
                                  >;

template <typename Id>
class IChangedObserver {
public:
    virtual ~IChangedObserver() = default;
    // After every change, and once per setting that has a value when the observer is attached.
    virtual void onSettingsChanged(Id id, SettingValue value) = 0;
};

template <typename T, typename Id>
class ISettingsProvider {
public:
    virtual ~ISettingsProvider() = default;
    // The current snapshot of every setting.
    virtual T settings() const = 0;
    virtual void attachObserver(std::weak_ptr<IChangedObserver<Id>> observer) = 0;
    virtual void detachObserver(std::weak_ptr<IChangedObserver<Id>> observer) = 0;
};

template <typename Id>
class ISettingsReader {
public:
    virtual ~ISettingsReader() = default;
    virtual std::optional<SettingValue> settingValue(Id id) const = 0;
};

template <typename Id>
class ISettingsWriter {
public:
    virtual ~ISettingsWriter() = default;
    virtual void set(Id id, SettingValue value) = 0;
};

} // namespace CoreTypes::Settings

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "settings/app_settings.h"

namespace CoreTypes::Settings {

// Typed reads by id that never throw: a missing setting or another alternative gives the type's
// empty value and an error record.
template <typename Id>
class ISettingsProviderVisitor {
public:
    virtual ~ISettingsProviderVisitor() = default;
    virtual std::filesystem::path getPath(Id id) const = 0;
    virtual std::string getString(Id id) const = 0;
    virtual std::uint64_t getIndex(Id id) const = 0;
    virtual double getDouble(Id id) const = 0;
    virtual bool getBool(Id id) const = 0;
};

// Reads a provider's current snapshot; instantiated for the application settings.
template <typename Snapshot, typename Id>
class SettingsProviderVisitor final : public ISettingsProviderVisitor<Id> {
public:
    // Throws Utilities::CheckException for a null provider.
    explicit SettingsProviderVisitor(std::shared_ptr<ISettingsProvider<Snapshot, Id>> provider);

    std::filesystem::path getPath(Id id) const override;
    std::string getString(Id id) const override;
    std::uint64_t getIndex(Id id) const override;
    double getDouble(Id id) const override;
    bool getBool(Id id) const override;

private:
    template <typename T>
    T get(Id id) const;

    std::shared_ptr<ISettingsProvider<Snapshot, Id>> m_provider;
};

extern template class SettingsProviderVisitor<AppSettings::Snapshot, AppSettings::AppSettingId::Id>;

} // namespace CoreTypes::Settings

namespace AppSettings {

using IAppSettingsVisitor = CoreTypes::Settings::ISettingsProviderVisitor<AppSettingId::Id>;

// Throws Utilities::CheckException for a null provider.
std::shared_ptr<IAppSettingsVisitor> createAppSettingsVisitor(std::shared_ptr<IAppSettingsProvider> provider);

} // namespace AppSettings

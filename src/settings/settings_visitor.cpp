#include "settings/settings_visitor.h"

#include <typeinfo>
#include <variant>

#include "foundation/check_exception.h"
#include "settings_log.h"

namespace CoreTypes::Settings {

namespace {
constexpr const char* kNullProvider = "SettingsProviderVisitor: IAppSettingsProviderPtr is nullptr";
constexpr std::string_view kCategory = "SettingsProviderVisitor";
} // namespace

template <typename Snapshot, typename Id>
SettingsProviderVisitor<Snapshot, Id>::SettingsProviderVisitor(std::shared_ptr<ISettingsProvider<Snapshot, Id>> provider)
    : m_provider(std::move(provider))
{
    if (!m_provider) {
        throw Utilities::CheckException(kNullProvider);
    }
}

template <typename Snapshot, typename Id>
template <typename T>
T SettingsProviderVisitor<Snapshot, Id>::get(Id id) const
{
    const Snapshot snapshot = m_provider->settings();
    if (!snapshot) {
        SETTINGS_LOG(Logger::Severity::Error, kCategory, "No settings exists");
        return T{};
    }
    const auto number = static_cast<std::uint64_t>(id);
    for (const auto& entry : *snapshot) {
        if (entry.id != id) {
            continue;
        }
        if (!entry.value) {
            break;
        }
        if (const T* value = std::get_if<T>(&*entry.value)) {
            return *value;
        }
        SETTINGS_LOG(Logger::Severity::Error, kCategory, "Failed to get {} for key: {}", typeid(T).name(), number);
        return T{};
    }
    SETTINGS_LOG(Logger::Severity::Error, kCategory, "Setting for key: {}, not found", number);
    return T{};
}

template <typename Snapshot, typename Id>
std::filesystem::path SettingsProviderVisitor<Snapshot, Id>::getPath(Id id) const
{
    return get<std::filesystem::path>(id);
}

template <typename Snapshot, typename Id>
std::string SettingsProviderVisitor<Snapshot, Id>::getString(Id id) const
{
    return get<std::string>(id);
}

template <typename Snapshot, typename Id>
std::uint64_t SettingsProviderVisitor<Snapshot, Id>::getIndex(Id id) const
{
    return get<std::uint64_t>(id);
}

template <typename Snapshot, typename Id>
double SettingsProviderVisitor<Snapshot, Id>::getDouble(Id id) const
{
    return get<double>(id);
}

template <typename Snapshot, typename Id>
bool SettingsProviderVisitor<Snapshot, Id>::getBool(Id id) const
{
    return get<bool>(id);
}

template class SettingsProviderVisitor<AppSettings::Snapshot, AppSettings::AppSettingId::Id>;

} // namespace CoreTypes::Settings

namespace AppSettings {

std::shared_ptr<IAppSettingsVisitor> createAppSettingsVisitor(std::shared_ptr<IAppSettingsProvider> provider)
{
    if (!provider) {
        throw Utilities::CheckException(CoreTypes::Settings::kNullProvider);
    }
    return std::make_shared<CoreTypes::Settings::SettingsProviderVisitor<Snapshot, AppSettingId::Id>>(std::move(provider));
}

} // namespace AppSettings

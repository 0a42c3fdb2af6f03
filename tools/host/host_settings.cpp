#include "host_settings.h"

#include <QString>

namespace CallsHost {
namespace {

namespace Id = AppSettings::AppSettingId;

std::optional<QString> keyOf(Id::Id id)
{
    switch (id) {
    case Id::SdkPort:
        return QStringLiteral("calls/sdk_port");
    case Id::UseGrpcCert:
        return QStringLiteral("calls/useGrpcCert");
    case Id::DesktopCallBootstrap:
        return QStringLiteral("calls/desktopCallBootstrap");
    default:
        return std::nullopt;
    }
}

} // namespace

HostSettings::HostSettings(const std::filesystem::path& file)
    : m_file(std::make_unique<QSettings>(QString::fromStdU16String(file.u16string()), QSettings::IniFormat))
{
}

std::optional<CoreTypes::Settings::SettingValue> HostSettings::settingValue(Id::Id id) const
{
    const auto key = keyOf(id);
    std::lock_guard lock(m_mutex);
    if (!key || !m_file->contains(*key)) {
        return std::nullopt;
    }
    const QVariant value = m_file->value(*key);
    if (id == Id::SdkPort) {
        bool ok = false;
        const auto port = value.toULongLong(&ok);
        if (!ok) {
            return std::nullopt;
        }
        return CoreTypes::Settings::SettingValue(std::in_place_type<std::uint64_t>, port);
    }
    return CoreTypes::Settings::SettingValue(std::in_place_type<bool>, value.toBool());
}

void HostSettings::set(Id::Id id, CoreTypes::Settings::SettingValue value)
{
    const auto key = keyOf(id);
    if (!key) {
        return;
    }
    std::lock_guard lock(m_mutex);
    if (const auto* number = std::get_if<std::uint64_t>(&value)) {
        m_file->setValue(*key, QVariant::fromValue(static_cast<qulonglong>(*number)));
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        m_file->setValue(*key, *flag);
    }
    m_file->sync();
}

std::shared_ptr<AppSettings::AppSettingsReader> HostSettings::getSettingsReader() const
{
    return std::const_pointer_cast<HostSettings>(shared_from_this());
}

std::shared_ptr<AppSettings::AppSettingsWriter> HostSettings::getSettingsWriter() const
{
    return std::const_pointer_cast<HostSettings>(shared_from_this());
}

} // namespace CallsHost

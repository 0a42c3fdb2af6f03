#include "host_settings.h"

#include <QString>

#include "settings/config.h"

#include <string_view>
#include <utility>
#include <vector>

namespace CallsHost {
namespace {

namespace Id = AppSettings::AppSettingId;

// The settings the host knows, with their keys in the file.
constexpr std::pair<Id::Id, std::string_view> kKnown[] = {
    {Id::SdkPort, "calls/sdk_port"},
    {Id::UseGrpcCert, "calls/useGrpcCert"},
    {Id::DesktopCallBootstrap, "calls/desktopCallBootstrap"},
};

std::optional<QString> keyOf(Id::Id id)
{
    for (const auto& [known, key] : kKnown) {
        if (known == id) {
            return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
        }
    }
    return std::nullopt;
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
    std::vector<std::weak_ptr<AppSettings::IAppSettingsObserver>> observers;
    {
        std::lock_guard lock(m_mutex);
        if (const auto* number = std::get_if<std::uint64_t>(&value)) {
            m_file->setValue(*key, QVariant::fromValue(static_cast<qulonglong>(*number)));
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            m_file->setValue(*key, *flag);
        }
        m_file->sync();
        observers = m_observers;
    }
    // Outside the lock: an observer may read the settings again.
    for (const auto& weak : observers) {
        if (const auto observer = weak.lock()) {
            observer->onSettingsChanged(id, value);
        }
    }
}

AppSettings::Snapshot HostSettings::settings() const
{
    auto snapshot = std::make_shared<std::vector<AppSettings::AppSetting>>();
    for (const auto& [id, key] : kKnown) {
        snapshot->push_back({id, key, settingValue(id)});
    }
    return snapshot;
}

void HostSettings::attachObserver(std::weak_ptr<AppSettings::IAppSettingsObserver> observer)
{
    std::lock_guard lock(m_mutex);
    m_observers.push_back(std::move(observer));
}

void HostSettings::detachObserver(std::weak_ptr<AppSettings::IAppSettingsObserver> observer)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers,
                  [&observer](const auto& held) { return !held.owner_before(observer) && !observer.owner_before(held); });
}

bool writeServiceAudioDevices(const std::filesystem::path& settingsDirectory, const std::string& inputWav,
                              const std::string& outputWav)
{
    // The service's settings file: "<organisation>/<application>.ini" under the folder it is given.
    const QString name = QString::fromLatin1(Config::Ui::appName());
    const auto file = settingsDirectory / name.toStdString() / (name.toStdString() + ".ini");
    QSettings settings(QString::fromStdU16String(file.u16string()), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("debug"));
    if (inputWav.empty() && outputWav.empty()) {
        settings.remove(QStringLiteral("audioDeviceBackend"));
    } else {
        settings.setValue(QStringLiteral("audioDeviceBackend"), QStringLiteral("test"));
    }
    for (const auto& [key, value] : {std::pair{QStringLiteral("audioTestInputWav"), &inputWav},
                                     std::pair{QStringLiteral("audioTestOutputWav"), &outputWav}}) {
        if (value->empty()) {
            settings.remove(key);
        } else {
            settings.setValue(key, QString::fromStdString(*value));
        }
    }
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

std::shared_ptr<AppSettings::IAppSettingsProvider> HostSettings::getSettingsProvider() const
{
    return std::const_pointer_cast<HostSettings>(shared_from_this());
}

std::shared_ptr<AppSettings::IAppSettingsReader> HostSettings::getSettingsReader() const
{
    return std::const_pointer_cast<HostSettings>(shared_from_this());
}

std::shared_ptr<AppSettings::IAppSettingsWriter> HostSettings::getSettingsWriter() const
{
    return std::const_pointer_cast<HostSettings>(shared_from_this());
}

} // namespace CallsHost

#include "utils/locale.h"

#include <QLocale>
#include <QObject>
#include <QSettings>
#include <QSysInfo>

#include <string_view>

#include "app/build_config.h"

namespace Utils {

namespace {

QString& clientLocaleCache()
{
    static QString locale;
    return locale;
}

// Taken while static data is initialised, so a device id given on the command line replaces it.
QString g_deviceId = Config::deviceId();

bool isSupported(const QString& code) { return getAvailableLocales().contains(code); }

} // namespace

const QStringList& getLocalesVector()
{
    static const QStringList locales{QStringLiteral("ru"), QStringLiteral("en")};
    return locales;
}

const QHash<QString, QString>& getAvailableLocales()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("ru"), QObject::tr("Russian")},
        {QStringLiteral("en"), QObject::tr("English")},
    };
    return names;
}

QString getDefaultLocale() { return defaultLocaleFor(QLocale::system().name()); }

QString defaultLocaleFor(QString name)
{
    if (name.size() > 2) {
        name.truncate(2);
    }
    return isSupported(name) ? name : QStringLiteral("en");
}

QString getClientLocale()
{
    QString& cached = clientLocaleCache();
    if (!cached.isEmpty()) {
        return cached;
    }
    QSettings settings;
    settings.beginGroup(QStringLiteral("app"));
    const QString stored = settings.value(QStringLiteral("language"), getDefaultLocale()).toString();
    settings.endGroup();
    cached = isSupported(stored) ? stored : getDefaultLocale();
    return cached;
}

void saveClientLocale(const QString& code)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("app"));
    settings.setValue(QStringLiteral("language"), isSupported(code) ? code : getDefaultLocale());
    settings.endGroup();
}

std::string getPath(const QString& path) { return path.toStdString(); }

void setDeviceId(const QString& id)
{
    if (!id.isEmpty()) {
        g_deviceId = id;
    }
}

QString deviceId() { return g_deviceId; }

} // namespace Utils

namespace platform {

std::string_view getPlatformOsName()
{
    static const std::string name = "linux";
    return name;
}

std::string_view getPlatformOsVersion()
{
    static const std::string version = QSysInfo::productVersion().toStdString();
    return version;
}

std::string_view getPlatformOsPrettyName()
{
    static const std::string name = QSysInfo::prettyProductName().toStdString();
    return name;
}

std::string_view getCpuArchitecture()
{
    static const std::string architecture = QSysInfo::currentCpuArchitecture().toStdString();
    return architecture;
}

} // namespace platform

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

// The interface language, the process-wide device id and the path text conversion.
namespace Utils {

// The supported language codes, "ru" then "en".
const QStringList& getLocalesVector();
// Supported code -> the language's translated name.
const QHash<QString, QString>& getAvailableLocales();
// The system language when it is supported, else "en".
QString getDefaultLocale();
// The same for a given system locale name (such as "ru_RU").
QString defaultLocaleFor(QString systemLocaleName);
// The stored language ("app/language") when supported, else the default; fixed by the first call.
QString getClientLocale();
// Stores the code when supported, else the default language; the cached language stays.
void saveClientLocale(const QString& code);

// The path's UTF-8 bytes.
std::string getPath(const QString& path);

// An empty id keeps the current one.
void setDeviceId(const QString& id);
QString deviceId();

} // namespace Utils

// What the platform tells about itself; each text is computed once and kept, so the views stay
// valid for the life of the process. Callable from any thread.
namespace platform {

std::string_view getPlatformOsName();
std::string_view getPlatformOsVersion();
std::string_view getPlatformOsPrettyName();
std::string_view getCpuArchitecture();

} // namespace platform

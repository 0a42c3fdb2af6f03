#include "desktop/system_info.h"

#include "system_language.h"

#include <QLocale>
#include <QSysInfo>
#include <QTimeZone>

namespace Utilities {

QString languageOfLocaleName(const QString& localeName) { return localeName.size() > 2 ? localeName.left(2) : localeName; }

std::string getOsName() { return QSysInfo::prettyProductName().toStdString(); }

std::string getTimezone() { return QTimeZone::systemTimeZoneId().toStdString(); }

std::string getSystemLanguage()
{
    // QLocale::name() joins language and territory with "_".
    return languageOfLocaleName(QLocale::system().name()).toStdString();
}

} // namespace Utilities

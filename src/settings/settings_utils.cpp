#include "settings/settings_utils.h"

#include <QByteArray>

namespace Settings {

bool isExtendedCaptureFormatsEnabled()
{
    static const bool enabled = QSettings().value(QStringLiteral("debug/enableExtendedCaptureFormats")).toBool();
    return enabled;
}

} // namespace Settings

namespace deprecated::Utils {

QString Cache::userDirectoryPath(const QString& cacheFolder, std::string_view idText)
{
    QByteArray name("cache_");
    name.append(idText.data(), static_cast<qsizetype>(idText.size()));
    return QStringLiteral("%1/%2").arg(cacheFolder, QString::fromUtf8(name));
}

void clearCurrentGroup(QSettings& settings) { settings.remove(QString()); }

} // namespace deprecated::Utils

#include "settings/path_manager.h"

#include <QSettings>

#include "foundation/assert.h"
#include "settings/config.h"

namespace DesktopAppModels {

namespace {

const QString& authSettingsFileName()
{
    static const QString name = QString::fromUtf8(Config::Ui::appName()) + QStringLiteral(".auth.json");
    return name;
}

} // namespace

PathManager::PathManager(QDir appDataFolder, QDir settingsFolder, std_utils::WeakPtr<Settings::LocalSettings> localSettings)
    : m_appDataFolder(std::move(appDataFolder))
    , m_settingsFolder(std::move(settingsFolder))
    , m_localSettings(std::move(localSettings))
{
}

QString PathManager::getAppDataFolder() const { return m_appDataFolder.absolutePath(); }

QString PathManager::getLogsFolder() const { return m_appDataFolder.absolutePath(); }

QString PathManager::getCacheFolderPath() const { return m_appDataFolder.absolutePath(); }

QString PathManager::getSettingsFolder() const { return m_settingsFolder.absolutePath(); }

QString PathManager::getSettingsFile() const
{
    CALLS_QT_ASSERT(m_localSettings.get());
    // The name comes from the default settings file, which needs no live store.
    return QSettings().fileName();
}

QString PathManager::getAuthSettingsFile() const { return m_settingsFolder.absoluteFilePath(authSettingsFileName()); }

QString PathManager::getAvatarsCacheFolderPath() const
{
    return m_appDataFolder.filePath(Config::Cache::avatarsCacheDirectory().toString());
}

QString PathManager::getStackTraceDumpFile() const { return m_appDataFolder.absoluteFilePath(QStringLiteral("stacktrace.dump")); }

QString PathManager::getCalendarIcsFilePath() const
{
    return m_appDataFolder.absoluteFilePath(QStringLiteral("scheduled_call.ics"));
}

QString PathManager::getUpdatesFolder() const { return m_appDataFolder.absolutePath() + QStringLiteral("/updates"); }

QString PathManager::getPellixFolderPath() const { return m_appDataFolder.absolutePath() + QStringLiteral("/pellix"); }

QString PathManager::getDiagnosticsReportFolderPath() const
{
    return m_appDataFolder.absolutePath() + QStringLiteral("/diagnostics_report");
}

} // namespace DesktopAppModels

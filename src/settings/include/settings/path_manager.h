#pragma once

#include <QDir>
#include <QString>

#include "foundation/single_ptr.h"

namespace Settings {
class LocalSettings;
} // namespace Settings

namespace DesktopAppModels {

// The service's folders and files, composed from the application data folder and the settings
// folder. Only composes texts: nothing is created or checked on disk.
class PathManager {
public:
    PathManager(QDir appDataFolder, QDir settingsFolder, std_utils::WeakPtr<Settings::LocalSettings> localSettings);

    QString getAppDataFolder() const;
    QString getLogsFolder() const;
    QString getCacheFolderPath() const;
    QString getSettingsFolder() const;
    // The local settings file; reported as a programming error (but still answered) when the local
    // settings are gone.
    QString getSettingsFile() const;
    QString getAuthSettingsFile() const;
    QString getAvatarsCacheFolderPath() const;
    QString getStackTraceDumpFile() const;
    QString getCalendarIcsFilePath() const;
    QString getUpdatesFolder() const;
    QString getPellixFolderPath() const;
    QString getDiagnosticsReportFolderPath() const;

private:
    QDir m_appDataFolder;
    QDir m_settingsFolder;
    std_utils::WeakPtr<Settings::LocalSettings> m_localSettings;
};

} // namespace DesktopAppModels

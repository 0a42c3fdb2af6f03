#include <gtest/gtest.h>

#include <QDir>

#include "local_settings_fixture.h"
#include "qt_message_capture.h"
#include "settings/local_settings.h"
#include "settings/path_manager.h"

namespace {

using DesktopAppModels::PathManager;

class PathManagerTest : public LocalSettingsFixture {
protected:
    std_utils::SinglePtr<Settings::LocalSettings> m_store = std_utils::makeSingle<Settings::LocalSettings>();
};

TEST_F(PathManagerTest, FoldersAndFilesAreComposedFromTheTwoBaseFolders)
{
    const PathManager paths(QDir(QStringLiteral("/srv/appdata/")), QDir(QStringLiteral("/etc/svc")), m_store);

    EXPECT_EQ(paths.getAppDataFolder(), u"/srv/appdata");
    EXPECT_EQ(paths.getLogsFolder(), u"/srv/appdata");
    EXPECT_EQ(paths.getCacheFolderPath(), u"/srv/appdata");
    EXPECT_EQ(paths.getSettingsFolder(), u"/etc/svc");
    EXPECT_EQ(paths.getAuthSettingsFile(), u"/etc/svc/ZIRED.auth.json");
    EXPECT_EQ(paths.getStackTraceDumpFile(), u"/srv/appdata/stacktrace.dump");
    EXPECT_EQ(paths.getCalendarIcsFilePath(), u"/srv/appdata/scheduled_call.ics");
    EXPECT_EQ(paths.getUpdatesFolder(), u"/srv/appdata/updates");
    EXPECT_EQ(paths.getPellixFolderPath(), u"/srv/appdata/pellix");
    EXPECT_EQ(paths.getDiagnosticsReportFolderPath(), u"/srv/appdata/diagnostics_report");
    EXPECT_EQ(paths.getSettingsFile(), settingsFile());
}

TEST_F(PathManagerTest, RelativeFoldersBecomeAbsoluteExceptForTheAvatarsCache)
{
    const PathManager paths(QDir(QStringLiteral("rel/data")), QDir(QStringLiteral("rel/conf")), m_store);
    const QString cwd = QDir::currentPath();

    EXPECT_EQ(paths.getAppDataFolder(), cwd + QStringLiteral("/rel/data"));
    EXPECT_EQ(paths.getSettingsFolder(), cwd + QStringLiteral("/rel/conf"));
    EXPECT_EQ(paths.getPellixFolderPath(), cwd + QStringLiteral("/rel/data/pellix"));
    EXPECT_EQ(paths.getAvatarsCacheFolderPath(), u"rel/data/avatars_cache");
    // Composing paths creates nothing.
    EXPECT_FALSE(QDir(QStringLiteral("rel")).exists());
}

TEST_F(PathManagerTest, SettingsFileIsStillAnsweredAfterTheStoreIsGone)
{
    const PathManager paths(QDir(m_dir.path()), QDir(m_dir.path()), m_store);
    const QString before = paths.getSettingsFile();
    m_store.reset();

    QtMessageCapture messages;
    EXPECT_EQ(paths.getSettingsFile(), before);
    EXPECT_EQ(paths.getSettingsFile(), before);
    ASSERT_EQ(messages.criticals().size(), 2);
    EXPECT_TRUE(messages.criticals().at(0).contains(QStringLiteral("m_localSettings.get()")));
}

} // namespace

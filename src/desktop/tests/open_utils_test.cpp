#include "desktop/open_utils.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/logger_records.h"

namespace {

using namespace std::chrono_literals;

// Stands in for the desktop: receives what would be handed to the file manager or browser.
class DesktopRecorder : public QObject {
    Q_OBJECT

public:
    std::vector<QUrl> waitForUrls(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 10s, [&] { return m_urls.size() >= count; });
        return m_urls;
    }

    std::thread::id lastThread()
    {
        std::lock_guard lock(m_mutex);
        return m_thread;
    }

public Q_SLOTS:
    void open(const QUrl& url)
    {
        {
            std::lock_guard lock(m_mutex);
            m_urls.push_back(url);
            m_thread = std::this_thread::get_id();
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<QUrl> m_urls;
    std::thread::id m_thread;
};

class OpenUtilsTest : public ::testing::Test {
protected:
    OpenUtilsTest()
        : m_app(m_argc, m_argv)
    {
    }
    ~OpenUtilsTest() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void handle(const char* scheme) { QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_desktop, "open"); }

    int m_argc = 1;
    char m_name[16] = "desktop";
    char* m_argv[2] = {m_name, nullptr};
    QGuiApplication m_app;
    DesktopRecorder m_desktop;
    Logger::ScopedRecordCapture m_log;
};

TEST_F(OpenUtilsTest, OpenFileHandsALocalFileUrlToTheDesktop)
{
    handle("file");
    EXPECT_TRUE(Utilities::Platform::openFile(u"/tmp/report with space.pdf"));
    Utilities::openFile(u"/tmp/второй.txt");
    const auto urls = m_desktop.waitForUrls(2);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(QStringLiteral("/tmp/report with space.pdf")));
    EXPECT_EQ(urls[1].toLocalFile(), QString::fromUtf8("/tmp/второй.txt"));
    EXPECT_TRUE(m_log.records().empty());
}

TEST_F(OpenUtilsTest, RefusedFileIsLoggedOnce)
{
    // The offscreen platform cannot open documents, so the desktop refuses.
    EXPECT_FALSE(Utilities::Platform::openFile(u"/tmp/refused.pdf"));
    Utilities::openFile(u"/tmp/refused.pdf");
    const auto records = m_log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, Logger::Severity::Error);
    EXPECT_EQ(records[0].message, "Failed to open file: /tmp/refused.pdf");
    EXPECT_EQ(records[0].function, "openFile");
}

TEST_F(OpenUtilsTest, OpenFileAsyncWorksOnAnotherThread)
{
    handle("file");
    std::u16string path = u"/tmp/async.txt";
    Utilities::FileOsOperations operations;
    operations.openFileAsync(path);
    path.assign(u"changed after the call");
    const auto urls = m_desktop.waitForUrls(1);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].toLocalFile(), QStringLiteral("/tmp/async.txt"));
    EXPECT_NE(m_desktop.lastThread(), std::this_thread::get_id());
}

TEST_F(OpenUtilsTest, RefusedAsyncFileIsLogged)
{
    Utilities::openFileAsync(u"/tmp/refused-async.pdf");
    EXPECT_TRUE(m_log.waitFor(
        [](const Logger::Record& record) { return record.message == "Failed to open file: /tmp/refused-async.pdf"; }, 10s));
}

TEST_F(OpenUtilsTest, OpenFileLocationOpensTheParentFolder)
{
    handle("file");
    const std::string missing = "/nonexistent-" + std::to_string(::getpid()) + "/report.pdf";
    Utilities::openFileLocation(u"/tmp/report.pdf");
    auto urls = m_desktop.waitForUrls(1);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(QStringLiteral("/tmp")));

    // Without a parent folder the path itself is opened.
    const auto missingPath = QString::fromStdString(missing);
    Utilities::openFileLocation(missingPath.toStdU16String());
    urls = m_desktop.waitForUrls(2);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[1], QUrl::fromLocalFile(missingPath));
}

TEST_F(OpenUtilsTest, OpenUrlParsesTolerantly)
{
    handle("https");
    Utilities::UrlOpener opener;
    opener.openUrl("https://127.0.0.1/path with space?q=1");
    const auto urls = m_desktop.waitForUrls(1);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(urls[0].path(), QStringLiteral("/path with space"));
    EXPECT_EQ(urls[0].query(), QStringLiteral("q=1"));
}

TEST_F(OpenUtilsTest, MissingProgramIsLogged)
{
    struct Case {
        QStringList arguments;
        std::string expected;
    };
    const QString program = QStringLiteral("/nonexistent/program");
    const Case cases[] = {
        {{QStringLiteral("-a"), QStringLiteral("b")}, "Failed to start detached process: /nonexistent/program -a b"},
        {{}, "Failed to start detached process: /nonexistent/program "},
    };
    for (const auto& c : cases) {
        m_log.clear();
        Utilities::startDetachedProcess(program, c.arguments);
        const auto records = m_log.withCategory("Desktop");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].severity, Logger::Severity::Error);
        EXPECT_EQ(records[0].message, c.expected);
    }
}

TEST_F(OpenUtilsTest, ArgumentsReachTheProgramUnchanged)
{
    // The child inherits the pipe's write end and prints its argument into it. Shell syntax in the
    // argument must arrive as plain text, never run.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const QString script = QStringLiteral("printf '%s' \"$1\" >&%1").arg(fds[1]);
    Utilities::startDetachedProcess(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), script, QStringLiteral("sh"), QStringLiteral("$(id); `id` | x")});
    ::close(fds[1]);
    EXPECT_TRUE(m_log.records().empty());

    std::string received;
    pollfd reader{fds[0], POLLIN, 0};
    while (::poll(&reader, 1, 10000) > 0) {
        char buffer[256];
        const auto count = ::read(fds[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fds[0]);
    EXPECT_EQ(received, "$(id); `id` | x");
}

TEST_F(OpenUtilsTest, SettingsLaunchersOnlyLog)
{
    struct Case {
        void (*launch)();
        const char* message;
    };
    const Case cases[] = {
        {&Utilities::launchMicrohoneSystemSettings, "Launching MICROPHONE permissions settings on Linux is not implemented"},
        {&Utilities::launchCameraSystemSettings, "Launching CAMERA permissions settings on Linux is not implemented"},
        {&Utilities::launchFilesAndFoldersSystemSettings,
         "Launching FILES AND FOLDERS permissions settings on Linux is not implemented"},
        {&Utilities::launchNotificationsSystemSettings,
         "Launching NOTIFICATIONS permissions settings on Linux is not implemented"},
        {&Utilities::launchScreenShareSystemSettings, "Launching SCREEN SHARE permissions settings on Linux is not implemented"},
    };
    handle("file");
    handle("https");
    for (const auto& c : cases) {
        m_log.clear();
        c.launch();
        const auto records = m_log.records();
        ASSERT_EQ(records.size(), 1u) << c.message;
        EXPECT_EQ(records[0].severity, Logger::Severity::Warning);
        EXPECT_EQ(records[0].category, "Utils");
        EXPECT_EQ(records[0].message, c.message);
    }
    EXPECT_TRUE(m_desktop.waitForUrls(0).empty()) << "nothing was opened";
}

TEST_F(OpenUtilsTest, RebootIsNotOffered)
{
    EXPECT_FALSE(Utilities::SystemReboot::rebootSystem());
    EXPECT_FALSE(Utilities::SystemReboot::rebootSystem());
}

} // namespace

#include "open_utils_test.moc"

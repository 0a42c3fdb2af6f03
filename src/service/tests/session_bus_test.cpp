// The screen-saver inhibition against a session bus of the test's own: a dbus-daemon started once
// for the whole program (the session bus connection is process-wide) with a stand-in of the
// desktop's screen-saver service that each test registers on it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/user_activity.h"
#include "calls/call_model.h"
#include "message_capture.h"

extern char** environ;

namespace {

using Zired::PlatformFeatures::Impl::UserActivity;

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kReason = QStringLiteral("Video call in progress");

// A private session bus for the whole program, and the one application object the bus connection
// belongs with.
class PrivateSessionBus final : public ::testing::Environment {
public:
    static const std::string& unavailable() { return s_unavailable; }

    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "service_session_bus_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);

        if (!m_folder.isValid()) {
            s_unavailable = "no temporary folder for the bus";
            return;
        }
        const QString config = m_folder.filePath(QStringLiteral("session.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            s_unavailable = "cannot write the bus configuration";
            return;
        }
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig>\n"
                                  "  <type>session</type>\n"
                                  "  <listen>unix:path=%1</listen>\n"
                                  "  <auth>EXTERNAL</auth>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                  "    <allow eavesdrop=\"true\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "  </policy>\n"
                                  "</busconfig>\n")
                       .arg(m_folder.filePath(QStringLiteral("bus")))
                       .toUtf8());
        file.close();

        int out[2];
        if (pipe(out) != 0) {
            s_unavailable = "no pipe for the bus address";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string configArg = "--config-file=" + config.toStdString();
        std::string program = "dbus-daemon";
        std::string printAddress = "--print-address";
        std::string noFork = "--nofork";
        char* args[] = {program.data(), const_cast<char*>(configArg.c_str()), printAddress.data(), noFork.data(), nullptr};
        const int spawned = posix_spawnp(&m_daemon, "dbus-daemon", &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            m_daemon = -1;
            s_unavailable = "dbus-daemon cannot be started: " + std::string(std::strerror(spawned));
            return;
        }
        const std::string address = readLine(out[0]);
        close(out[0]);
        if (address.empty()) {
            s_unavailable = "dbus-daemon printed no bus address";
            return;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    void TearDown() override
    {
        if (m_daemon > 0) {
            kill(m_daemon, SIGTERM);
            int status = 0;
            waitpid(m_daemon, &status, 0);
        }
    }

private:
    // The daemon's first line of output, waiting at most ten seconds for it.
    static std::string readLine(int fd)
    {
        std::string line;
        for (int waited = 0; waited < 100;) {
            pollfd poller{fd, POLLIN, 0};
            const int ready = poll(&poller, 1, 100);
            if (ready == 0) {
                ++waited;
                continue;
            }
            char c = 0;
            if (ready < 0 || read(fd, &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
                return line;
            }
            line.push_back(c);
        }
        return {};
    }

    static inline std::string s_unavailable;
    std::unique_ptr<QCoreApplication> m_app;
    QTemporaryDir m_folder;
    pid_t m_daemon = -1;
};

[[maybe_unused]] ::testing::Environment* const privateBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

} // namespace

namespace session_bus_test {

struct Inhibition {
    QString application;
    QString reason;
};

// The desktop's screen-saver service as far as inhibition goes.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit FakeScreenSaver(uint cookie)
        : m_cookie(cookie)
    {
    }

    // Answers "Inhibit" with this D-Bus error from now on.
    void refuse(QString name, QString message)
    {
        std::lock_guard lock(m_mutex);
        m_refusal = std::make_pair(std::move(name), std::move(message));
    }
    std::vector<Inhibition> inhibitions() const
    {
        std::lock_guard lock(m_mutex);
        return m_inhibitions;
    }
    std::vector<uint> released() const
    {
        std::lock_guard lock(m_mutex);
        return m_released;
    }

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason)
    {
        std::lock_guard lock(m_mutex);
        m_inhibitions.push_back({application, reason});
        if (m_refusal) {
            sendErrorReply(m_refusal->first, m_refusal->second);
            return 0;
        }
        return m_cookie;
    }
    void UnInhibit(uint cookie)
    {
        std::lock_guard lock(m_mutex);
        m_released.push_back(cookie);
    }

private:
    mutable std::mutex m_mutex;
    const uint m_cookie;
    std::optional<std::pair<QString, QString>> m_refusal;
    std::vector<Inhibition> m_inhibitions;
    std::vector<uint> m_released;
};

} // namespace session_bus_test

namespace {

using session_bus_test::FakeScreenSaver;

// Puts the service on the private bus over a connection of its own, answering from a thread of
// its own, as another process would.
class ScreenSaverService {
public:
    explicit ScreenSaverService(uint cookie)
        : fake(cookie)
    {
        m_thread.start();
        fake.moveToThread(&m_thread);
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("screen-saver-service")));
        registered = m_connection->isConnected() && m_connection->registerObject(kPath, &fake, QDBusConnection::ExportAllSlots) &&
            m_connection->registerService(kService);
    }
    ~ScreenSaverService()
    {
        goAway();
        QDBusConnection::disconnectFromBus(QStringLiteral("screen-saver-service"));
        m_thread.quit();
        m_thread.wait();
    }

    void goAway()
    {
        m_connection->unregisterService(kService);
        m_connection->unregisterObject(kPath);
    }

    FakeScreenSaver fake;
    bool registered = false;

private:
    QThread m_thread;
    std::unique_ptr<QDBusConnection> m_connection;
};

class SessionBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // scripts/setup installs dbus-daemon: a bus that cannot start is a broken machine.
        ASSERT_TRUE(PrivateSessionBus::unavailable().empty()) << "no private session bus: " << PrivateSessionBus::unavailable();
    }
};

struct InhibitCase {
    const char* label;
    const char* applicationName;
    uint cookie;
    const char* sentName;
};

class InhibitTest : public SessionBusTest, public ::testing::WithParamInterface<InhibitCase> {};

TEST_P(InhibitTest, InhibitsUnderTheApplicationNameAndHandsTheCookieBack)
{
    const InhibitCase& param = GetParam();
    ScreenSaverService service(param.cookie);
    ASSERT_TRUE(service.registered);
    MessageCapture messages;

    auto activity = UserActivity::create(param.applicationName);
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->cookie(), param.cookie);
    const auto inhibitions = service.fake.inhibitions();
    ASSERT_EQ(inhibitions.size(), 1u);
    EXPECT_EQ(inhibitions[0].application, QString::fromLatin1(param.sentName));
    EXPECT_EQ(inhibitions[0].reason, kReason);
    EXPECT_TRUE(service.fake.released().empty());
    EXPECT_TRUE(
        messages.has(QtDebugMsg, QStringLiteral("Successfully disabled platform sleep on idle, cookie: %1").arg(param.cookie)));

    activity.reset();
    EXPECT_EQ(service.fake.released(), std::vector<uint>{param.cookie});
    EXPECT_TRUE(messages.has(QtDebugMsg, QStringLiteral("Successfully re-enabled platform sleep on idle")));
    EXPECT_TRUE(messages.all(QtCriticalMsg).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, InhibitTest,
    ::testing::Values(InhibitCase{"application_id", "com.zired.service.native.1", 41, "com.zired.service.native.1"},
                      InhibitCase{"cookie_zero_is_a_cookie", "com.zired.service.native.1", 0, "com.zired.service.native.1"},
                      InhibitCase{"latin1_name", "caf\xe9", 7, "caf\xe9"}, InhibitCase{"null_name_sent_empty", nullptr, 8, ""},
                      InhibitCase{"empty_name", "", 9, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SessionBusTest, WithoutAScreenSaverServiceThereIsNoInhibition)
{
    MessageCapture messages;
    EXPECT_EQ(UserActivity::create("com.zired.service.native.1"), nullptr);
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("Failed to access org.freedesktop.ScreenSaver D-Bus interface")))
        << messages.all(QtCriticalMsg).join('\n').toStdString();
}

TEST_F(SessionBusTest, ARefusedInhibitionIsLoggedWithTheDBusError)
{
    ScreenSaverService service(5);
    ASSERT_TRUE(service.registered);
    service.fake.refuse(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("not now"));
    MessageCapture messages;

    EXPECT_EQ(UserActivity::create("com.zired.service.native.1"), nullptr);
    EXPECT_EQ(service.fake.inhibitions().size(), 1u);
    EXPECT_TRUE(messages.has(QtWarningMsg,
                             QStringLiteral("Failed to inhibit ScreenSaver, err: not now "
                                            "org.freedesktop.DBus.Error.AccessDenied")))
        << messages.all(QtWarningMsg).join('\n').toStdString();
    // Nothing was inhibited, so nothing is handed back.
    EXPECT_TRUE(service.fake.released().empty());
}

TEST_F(SessionBusTest, AReleaseAfterTheServiceWentAwayIsLoggedWithTheCookie)
{
    ScreenSaverService service(77);
    ASSERT_TRUE(service.registered);
    auto activity = UserActivity::create("com.zired.service.native.1");
    ASSERT_NE(activity, nullptr);
    service.goAway();
    MessageCapture messages;

    activity.reset();
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("Failed to re-enable platform sleep on idle, cookie: 77")))
        << messages.all(QtCriticalMsg).join('\n').toStdString();
    EXPECT_TRUE(service.fake.released().empty());
}

TEST_F(SessionBusTest, WithoutABusConnectionThereIsNoInhibition)
{
    QTemporaryDir folder;
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=%1").arg(folder.filePath(QStringLiteral("no-bus"))), QStringLiteral("nowhere"));
    ASSERT_FALSE(nowhere.isConnected());
    MessageCapture messages;

    EXPECT_EQ(UserActivity::create("com.zired.service.native.1", nowhere), nullptr);
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("Failed to connect to D-Bus session bus to inhibit the screensaver")));
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

Zired::CallConfig callConfig()
{
    Zired::CallConfig config;
    config.appId = "com.zired.service.native.1";
    return config;
}

TEST_F(SessionBusTest, ACallModelInhibitsSleepUntilItsCallEnds)
{
    ScreenSaverService service(12);
    ASSERT_TRUE(service.registered);
    {
        Zired::Model::CallModel model(nullptr, QStringLiteral("call-1"), SDK::CallConnectionTicket::next(), callConfig());
        EXPECT_TRUE(model.inhibitsSleep());
        const auto inhibitions = service.fake.inhibitions();
        ASSERT_EQ(inhibitions.size(), 1u);
        EXPECT_EQ(inhibitions[0].application, QStringLiteral("com.zired.service.native.1"));

        model.deinit();
        EXPECT_FALSE(model.inhibitsSleep());
        EXPECT_EQ(service.fake.released(), std::vector<uint>{12});
    }
    // The model that already let the inhibition go hands nothing back a second time.
    EXPECT_EQ(service.fake.released(), std::vector<uint>{12});

    {
        Zired::Model::CallModel model(nullptr, QStringLiteral("call-2"), SDK::CallConnectionTicket::next(), callConfig());
        EXPECT_TRUE(model.inhibitsSleep());
    }
    EXPECT_EQ(service.fake.released(), (std::vector<uint>{12, 12}));
}

TEST_F(SessionBusTest, ACallRunsWithoutInhibitionWhenTheDesktopHasNoScreenSaver)
{
    Zired::Model::CallModel model(nullptr, QStringLiteral("call-3"), SDK::CallConnectionTicket::next(), callConfig());
    EXPECT_FALSE(model.inhibitsSleep());
    model.setCallDescription(QStringLiteral("weekly"));
    EXPECT_EQ(model.callDescription(), QStringLiteral("weekly"));
    model.deinit();
    EXPECT_FALSE(model.isActive());
}

} // namespace

#include "session_bus_test.moc"

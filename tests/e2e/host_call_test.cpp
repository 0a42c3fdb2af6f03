// The messenger host with the real calls service: the host loads libcalls, which starts the service
// under a virtual display, reaches it over mutual TLS through bootstrap, logs the user in and
// places a call that the service receives and reports on until it ends; quitting the host stops the
// service.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "virtual_display.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kWait = 60s;

// The host program, its output read line by line (its own lines and the library's log).
class Host {
public:
    Host(const QStringList& arguments, const std::string& display)
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(display));
        environment.remove("QT_QPA_PLATFORM");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(CALLS_HOST, arguments);
    }
    ~Host()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool started() { return m_process.waitForStarted(10000); }

    // The first line, from the start of the output, that the predicate accepts.
    std::optional<std::string> waitFor(const std::function<bool(const std::string&)>& accepts,
                                       std::chrono::milliseconds timeout = kWait)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (const auto& line : m_lines) {
                if (accepts(line)) {
                    return line;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || (m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0)) {
                return std::nullopt;
            }
            m_process.waitForReadyRead(static_cast<int>(std::min(left, 500ms).count()));
            read();
        }
    }
    std::optional<std::string> waitForPrefix(const std::string& prefix, std::chrono::milliseconds timeout = kWait)
    {
        return waitFor([&](const std::string& line) { return line.starts_with(prefix); }, timeout);
    }
    std::optional<std::string> waitForText(const std::string& text, std::chrono::milliseconds timeout = kWait)
    {
        return waitFor([&](const std::string& line) { return line.find(text) != std::string::npos; }, timeout);
    }

    void send(const std::string& line)
    {
        m_process.write(QByteArray::fromStdString(line + "\n"));
        m_process.waitForBytesWritten(10000);
    }
    bool waitForExit()
    {
        const bool ended = m_process.waitForFinished(static_cast<int>(std::chrono::milliseconds(kWait).count()));
        read();
        return ended;
    }
    int exitCode() const { return m_process.exitCode(); }
    std::string output() const
    {
        std::string text;
        for (const auto& line : m_lines) {
            text += line + "\n";
        }
        return text;
    }

private:
    void read()
    {
        m_partial += m_process.readAll().toStdString();
        for (auto end = m_partial.find('\n'); end != std::string::npos; end = m_partial.find('\n')) {
            m_lines.push_back(m_partial.substr(0, end));
            m_partial.erase(0, end + 1);
        }
    }

    QProcess m_process;
    std::vector<std::string> m_lines;
    std::string m_partial;
};

std::string fileText(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Processes that run the service program with `marker` on their command line.
std::vector<std::string> servicesWith(const std::string& marker)
{
    std::vector<std::string> found;
    std::error_code error;
    const auto program = fs::canonical(CALLS_SERVICE, error);
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path() / "exe", linkError) != program) {
            continue;
        }
        const auto commandLine = fileText(entry.path() / "cmdline");
        if (commandLine.find(marker) != std::string::npos) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

std::string after(const std::string& line, const std::string& key)
{
    const auto begin = line.find(key);
    if (begin == std::string::npos) {
        return {};
    }
    const auto value = begin + key.size();
    return line.substr(value, line.find(' ', value) - value);
}

TEST(HostCallTest, TheHostsCallReachesTheServiceAndIsFollowedUntilItEnds)
{
    // scripts/test builds the service and scripts/setup installs Xvfb: either missing is a broken machine.
    ASSERT_TRUE(fs::exists(CALLS_SERVICE)) << "rudiv-erivoru is not built at " << CALLS_SERVICE;
    CallsTest::VirtualDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb could not be started (scripts/setup installs the xvfb package)";
    QTemporaryDir folder;
    const auto settings = folder.filePath("host");
    Host host({"--settings-dir", settings, "--user", "1001", "--call", "3"}, display.display());
    ASSERT_TRUE(host.started());

    // The service runs, reached over mutual TLS after reporting its port through bootstrap.
    ASSERT_TRUE(host.waitForPrefix("service: connected")) << host.output();
    EXPECT_TRUE(host.waitFor(
        [](const std::string& line) {
            return line.find("BootstrapServer(): listening on") != std::string::npos &&
                line.find("with mutual TLS") != std::string::npos;
        },
        0ms))
        << host.output();
    EXPECT_TRUE(host.waitFor(
        [](const std::string& line) {
            return line.find("Client(): dialling 127.0.0.1:") != std::string::npos &&
                line.find("with mutual TLS") != std::string::npos;
        },
        0ms))
        << host.output();
    EXPECT_TRUE(host.waitForText("the service reported port", 0ms));
    EXPECT_TRUE(host.waitForPrefix("service: running after"));

    ASSERT_TRUE(host.waitForPrefix("login: success")) << host.output();
    ASSERT_TRUE(host.waitForPrefix("call-state: trying target=user:3")) << host.output();
    ASSERT_TRUE(host.waitForPrefix("answer: call 3 result=success stream=1")) << host.output();
    const auto requestLine = host.waitForPrefix("call-state: request-id stream=1 request=");
    ASSERT_TRUE(requestLine) << host.output();
    const auto requestId = after(*requestLine, "request=");
    ASSERT_FALSE(requestId.empty());

    // The service has the login and the call request, and reports on the call until it ends.
    const auto serviceLog = fileText(fs::path(settings.toStdString()) / "log.txt");
    EXPECT_NE(serviceLog.find("Received the login request #"), std::string::npos);
    EXPECT_NE(serviceLog.find("for the account 1001"), std::string::npos);
    EXPECT_NE(serviceLog.find("Received the new call request #" + requestId), std::string::npos) << serviceLog;
    const auto end = host.waitFor([](const std::string& line) {
        return line.starts_with("call-state: finished stream=1 ") || line.starts_with("call-state: failed stream=1 ");
    });
    ASSERT_TRUE(end) << host.output();

    // The service made the login its active account and confirmed it to the messenger.
    EXPECT_TRUE(host.waitForText("Update logged users: '1001'", 15s)) << host.output();

    host.send("quit");
    ASSERT_TRUE(host.waitForExit());
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_TRUE(host.waitForPrefix("host: stopped", 0ms)) << host.output();
    EXPECT_TRUE(servicesWith(settings.toStdString()).empty()) << "the service outlived its host";
}

} // namespace

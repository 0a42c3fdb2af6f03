#pragma once

// calls-host as the end-to-end tests drive it: started with its arguments (optionally through a
// launcher such as unshare), its output read line by line (its own lines and the library's log),
// line commands written to its standard input.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rudiv::e2e {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kHostWait = 60s;

class Host {
public:
    struct Launch {
        // Put before the host program, e.g. a command that gives it namespaces of its own.
        QStringList launcher;
        QStringList arguments;
        std::string display;
        // Added to the test's own environment.
        std::vector<std::pair<QString, QString>> environment;
    };

    explicit Host(const Launch& launch)
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(launch.display));
        environment.remove("QT_QPA_PLATFORM");
        for (const auto& [name, value] : launch.environment) {
            environment.insert(name, value);
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        if (launch.launcher.isEmpty()) {
            m_process.start(CALLS_HOST, launch.arguments);
        } else {
            m_process.start(launch.launcher.front(), launch.launcher.mid(1) + QStringList{CALLS_HOST} + launch.arguments);
        }
    }
    Host(const QStringList& arguments, const std::string& display)
        : Host(Launch{{}, arguments, display, {}})
    {
    }
    ~Host()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool started() { return m_process.waitForStarted(10000); }
    qint64 pid() const { return m_process.processId(); }

    // The first line, from the start of the output, that the predicate accepts.
    std::optional<std::string> waitFor(const std::function<bool(const std::string&)>& accepts,
                                       std::chrono::milliseconds timeout = kHostWait)
    {
        return waitFrom(0, accepts, timeout);
    }
    // The same, from the line numbered `from` on (see lineCount()).
    std::optional<std::string> waitFrom(std::size_t from, const std::function<bool(const std::string&)>& accepts,
                                        std::chrono::milliseconds timeout = kHostWait)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            read();
            for (auto index = from; index < m_lines.size(); ++index) {
                if (accepts(m_lines[index])) {
                    return m_lines[index];
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || (m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0)) {
                return std::nullopt;
            }
            m_process.waitForReadyRead(static_cast<int>(std::min(left, std::chrono::milliseconds(500ms)).count()));
        }
    }
    std::optional<std::string> waitForPrefix(const std::string& prefix, std::chrono::milliseconds timeout = kHostWait)
    {
        return waitFor([&](const std::string& line) { return line.starts_with(prefix); }, timeout);
    }
    std::optional<std::string> waitForText(const std::string& text, std::chrono::milliseconds timeout = kHostWait)
    {
        return waitFor([&](const std::string& line) { return line.find(text) != std::string::npos; }, timeout);
    }
    std::size_t lineCount()
    {
        read();
        return m_lines.size();
    }

    void send(const std::string& line)
    {
        m_process.write(QByteArray::fromStdString(line + "\n"));
        m_process.waitForBytesWritten(10000);
    }
    bool waitForExit(std::chrono::milliseconds timeout = kHostWait)
    {
        const bool ended = m_process.waitForFinished(static_cast<int>(timeout.count()));
        read();
        return ended;
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }
    std::string output()
    {
        read();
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

// The value after `key` in a line, up to the next space.
inline std::string valueAfter(const std::string& line, const std::string& key)
{
    const auto begin = line.find(key);
    if (begin == std::string::npos) {
        return {};
    }
    const auto value = begin + key.size();
    return line.substr(value, line.find(' ', value) - value);
}

inline std::string fileText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Processes that run the service program with `marker` on their command line, as this process's
// /proc shows them: their ids.
inline std::vector<std::string> servicesWith(const std::string& marker)
{
    namespace fs = std::filesystem;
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

} // namespace rudiv::e2e

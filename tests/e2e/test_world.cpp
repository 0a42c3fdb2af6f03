#include "test_world.h"

#include "test_namespace.h"

#include <QProcess>

#include <cstdlib>
#include <random>

#include <unistd.h>

namespace rudiv::e2e {
namespace {

// The tail of a log: enough to see what went wrong without drowning the rest.
std::string tailOf(const std::filesystem::path& file)
{
    constexpr std::size_t kTail = 200 * 1024;
    auto text = fileText(file);
    if (text.size() > kTail) {
        text = "[...]\n" + text.substr(text.size() - kTail);
    }
    return text;
}

bool makeTone(const std::filesystem::path& file, int hz)
{
    QProcess sox;
    sox.setProcessChannelMode(QProcess::MergedChannels);
    sox.start(QStringLiteral("sox"), {"-n", "-r", "48000", "-c", "1", "-b", "16", QString::fromStdString(file.string()), "synth",
                                      "2", "sine", QString::number(hz), "vol", "0.5"});
    return sox.waitForFinished(30000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

} // namespace

TestWorld::TestWorld()
{
    if (!testNamespacesProblem().empty()) {
        m_problem = "the test's namespaces: " + testNamespacesProblem();
        return;
    }
    std::random_device random;
    m_folder = std::filesystem::temp_directory_path() / ("rudiv-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(m_folder);
    if (m_problem = setUpTestNetwork(); !m_problem.empty()) {
        return;
    }
    if (m_problem = mountPrivateHosts(m_folder); !m_problem.empty()) {
        return;
    }
    m_hostsMounted = true;
    for (const auto* user : {&kUserA, &kUserB}) {
        if (!makeTone(toneOf(*user), user->toneHz)) {
            m_problem = "sox cannot make the tone " + toneOf(*user).string() + " (scripts/setup installs sox)";
            return;
        }
    }
    if (!m_display.start()) {
        m_problem = "Xvfb could not be started (scripts/setup installs the xvfb package)";
        return;
    }
    try {
        m_server = std::make_unique<test_support::CallsServerProcess>(test_support::CallsServerProcess::Options{
            CALLS_SERVER,
            443,
            {kCallsHostName},
            {std::to_string(kUserA.user) + ":host-call-" + std::to_string(kUserA.user),
             std::to_string(kUserB.user) + ":host-call-" + std::to_string(kUserB.user)}});
    } catch (const std::exception& e) {
        m_problem = e.what();
    }
}

TestWorld::~TestWorld()
{
    // The hosts first: their services still talk to the server.
    m_hosts.clear();
    m_server.reset();
    if (m_hostsMounted) {
        unmountPrivateHosts();
    }
    std::error_code ignored;
    if (!m_folder.empty()) {
        std::filesystem::remove_all(m_folder, ignored);
    }
}

Host& TestWorld::startHost(const HostUser& user)
{
    auto host = std::make_unique<Host>(Host::Launch{
        ownPidNamespace(),
        {"--settings-dir", QString::fromStdString(settingsOf(user).string()), "--user", QString::number(user.user), "--endpoint",
         QStringLiteral("https://%1/").arg(kCallsHostName), "--audio-input-wav", QString::fromStdString(toneOf(user).string()),
         "--audio-output-wav", QString::fromStdString(speakerOf(user).string())},
        m_display.display(),
        // The calls core trusts the system's authorities, which here is the test's.
        {{QStringLiteral("SSL_CERT_FILE"), QString::fromStdString(m_server->caFile())}}});
    auto& started = *host;
    m_hosts[user.name] = std::move(host);
    return started;
}

bool TestWorld::waitUntilReady(const HostUser& user)
{
    auto& started = host(user);
    return started.waitForPrefix("service: running after", kStartWait) && started.waitForPrefix("login: success", kStartWait);
}

std::optional<std::string> TestWorld::serviceOf(const HostUser& user) const
{
    const auto found = servicesWith(settingsOf(user).string());
    return found.size() == 1 ? std::optional(found.front()) : std::nullopt;
}

std::string TestWorld::report()
{
    std::string text;
    for (auto& [name, host] : m_hosts) {
        text += "--- host " + name + "\n" + host->output();
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder / name, error)) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".txt" || extension == ".log")) {
                text += "--- " + entry.path().string() + "\n" + tailOf(entry.path());
            }
        }
    }
    if (m_server) {
        text += m_server->report();
    }
    return text;
}

} // namespace rudiv::e2e

#include "test_namespace.h"

#include <QProcess>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace rudiv::e2e {
namespace {

std::string& problemText()
{
    static std::string text = "not tried";
    return text;
}

bool writeFile(const char* path, const std::string& text)
{
    const int file = ::open(path, O_WRONLY);
    if (file < 0) {
        return false;
    }
    const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(file);
    return written;
}

// Runs ip with the arguments; the problem when it fails.
std::string ip(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForStarted(10000)) {
        return "ip cannot be started (scripts/setup installs iproute2)";
    }
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return "ip " + arguments.join(u' ').toStdString() + " failed: " + process.readAll().toStdString();
    }
    return {};
}

} // namespace

std::string enterTestNamespaces()
{
    const auto uid = ::getuid();
    const auto gid = ::getgid();
    auto& problem = problemText();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
        problem = std::string("unshare of the user, network and mount namespaces failed: ") + std::strerror(errno);
        return problem;
    }
    // Root inside, the test's own user outside; setgroups must be denied before an unprivileged gid map.
    if (!writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        problem = std::string("the user namespace's id maps cannot be written: ") + std::strerror(errno);
        return problem;
    }
    // Mounts made here (the hosts file) stay here.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        problem = std::string("the mounts cannot be made private: ") + std::strerror(errno);
        return problem;
    }
    problem.clear();
    return problem;
}

const std::string& testNamespacesProblem() { return problemText(); }

std::string setUpTestNetwork()
{
    if (auto problem = ip({"link", "set", "lo", "up"}); !problem.empty()) {
        return problem;
    }
    QProcess probe;
    probe.start(QStringLiteral("ip"), {"link", "show", "rudiv-a"});
    if (probe.waitForFinished(10000) && probe.exitCode() == 0) {
        return {};
    }
    for (const QStringList& command : {QStringList{"link", "add", "rudiv-a", "type", "veth", "peer", "name", "rudiv-b"},
                                       QStringList{"addr", "add", QString(kAddressA) + "/24", "dev", "rudiv-a"},
                                       QStringList{"addr", "add", QString(kAddressB) + "/24", "dev", "rudiv-b"},
                                       QStringList{"link", "set", "rudiv-a", "up"}, QStringList{"link", "set", "rudiv-b", "up"}}) {
        if (auto problem = ip(command); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

std::string mountPrivateHosts(const std::filesystem::path& folder)
{
    const auto file = folder / "hosts";
    std::ofstream(file) << "127.0.0.1 localhost\n::1 localhost\n127.0.0.1 " << kCallsHostName << "\n";
    if (::mount(file.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        return std::string("the private hosts file cannot be mounted: ") + std::strerror(errno);
    }
    return {};
}

void unmountPrivateHosts() { ::umount2("/etc/hosts", MNT_DETACH); }

QStringList ownPidNamespace()
{
    return {QStringLiteral("unshare"), QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--kill-child"),
            QStringLiteral("--mount-proc"), QStringLiteral("--")};
}

} // namespace rudiv::e2e

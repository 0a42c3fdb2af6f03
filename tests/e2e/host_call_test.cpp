// The messenger host with the real calls service: the host loads libcalls, which starts the service
// under a virtual display, reaches it over mutual TLS through bootstrap, logs the user in and
// places a call that the service receives and reports on until it ends; quitting the host stops the
// service.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <string>

#include "host_process.h"
#include "virtual_display.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using rudiv::e2e::fileText;
using rudiv::e2e::Host;
using rudiv::e2e::servicesWith;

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
    const auto requestId = rudiv::e2e::valueAfter(*requestLine, "request=");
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

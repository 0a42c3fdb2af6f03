// Two messenger hosts side by side in the test's namespaces, each in a PID namespace of its own:
// each host's libcalls starts its own service, and neither host's clean-up of stale services touches
// the other's. The calls host name leads to the stand-in server through the private hosts file, and a
// call placed on host A travels through libcalls into service A.

#include <gtest/gtest.h>

#include <QProcess>

#include <arpa/inet.h>
#include <netdb.h>

#include "test_namespace.h"
#include "test_support/report_server_process.h"
#include "test_world.h"

namespace rudiv::e2e {
namespace {

class TwoHostsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(CALLS_SERVICE)) << "rudiv-erivoru is not built at " << CALLS_SERVICE;
        ASSERT_EQ(m_world.problem(), "");
    }

    // Starts both hosts, B once A's service runs, so that B's start-up clean-up would find A's
    // service if it could see it; A's service is the same process afterwards.
    void startBoth()
    {
        ASSERT_TRUE(m_world.startHost(kUserA).started()) << m_world.report();
        ASSERT_TRUE(m_world.waitUntilReady(kUserA)) << m_world.report();
        m_serviceA = m_world.serviceOf(kUserA);
        ASSERT_TRUE(m_serviceA) << m_world.report();
        ASSERT_TRUE(m_world.startHost(kUserB).started()) << m_world.report();
        ASSERT_TRUE(m_world.waitUntilReady(kUserB)) << m_world.report();
        m_serviceB = m_world.serviceOf(kUserB);
        ASSERT_TRUE(m_serviceB) << m_world.report();
        // B's clean-up of stale services at start saw nothing to stop: A's service is out of its sight.
        ASSERT_FALSE(m_world.host(kUserB).waitForText("Killing SDK process", 0ms)) << m_world.report();
        ASSERT_EQ(m_world.serviceOf(kUserA), m_serviceA) << "B's start stopped A's service\n" << m_world.report();
    }

    // Whether the host's service has run once only: never stopped and started again.
    static bool ranOnce(Host& host)
    {
        const auto output = host.output();
        return output.find("service: running after") == output.rfind("service: running after") &&
            output.find("service: disconnected") == std::string::npos;
    }

    TestWorld m_world;
    std::optional<std::string> m_serviceA;
    std::optional<std::string> m_serviceB;
};

TEST_F(TwoHostsTest, EachHostRunsItsOwnServiceAndNeitherStopsTheOther)
{
    ASSERT_NO_FATAL_FAILURE(startBoth());
    EXPECT_NE(m_serviceA, m_serviceB);

    // Each service was given the test audio device with its host's tone.
    for (const auto* user : {&kUserA, &kUserB}) {
        const auto log = fileText(m_world.settingsOf(*user) / "log.txt");
        EXPECT_NE(log.find("test audio devices, input '" + m_world.toneOf(*user).string() + "', output '" +
                           m_world.speakerOf(*user).string() + "'"),
                  std::string::npos)
            << m_world.report();
    }

    // B stops its service only; A's goes on, the same process as before.
    auto& hostB = m_world.host(kUserB);
    hostB.send("quit");
    ASSERT_TRUE(hostB.waitForExit()) << m_world.report();
    EXPECT_EQ(hostB.exitCode(), 0) << m_world.report();
    EXPECT_TRUE(hostB.waitForPrefix("host: stopped", 0ms));
    EXPECT_FALSE(m_world.serviceOf(kUserB)) << "B's service outlived its host";
    EXPECT_FALSE(hostB.waitForText("Killing SDK process", 0ms)) << "B's clean-up at stop found a service\n" << m_world.report();
    EXPECT_EQ(m_world.serviceOf(kUserA), m_serviceA) << m_world.report();
    EXPECT_TRUE(ranOnce(m_world.host(kUserA))) << m_world.report();

    auto& hostA = m_world.host(kUserA);
    hostA.send("quit");
    ASSERT_TRUE(hostA.waitForExit()) << m_world.report();
    EXPECT_EQ(hostA.exitCode(), 0);
    EXPECT_FALSE(m_world.serviceOf(kUserA)) << "A's service outlived its host";
}

TEST_F(TwoHostsTest, TheCallsHostNameLeadsToTheServerOnTheDefaultPort)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    ASSERT_EQ(getaddrinfo(kCallsHostName, nullptr, &hints, &found), 0);
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, address, sizeof address);
    freeaddrinfo(found);
    EXPECT_STREQ(address, "127.0.0.1");
    // The hosts' own namespaces see the same file.
    QProcess lookUp;
    const auto launcher = ownPidNamespace();
    lookUp.start(launcher.front(), launcher.mid(1) + QStringList{"getent", "hosts", kCallsHostName});
    ASSERT_TRUE(lookUp.waitForFinished(20000));
    EXPECT_TRUE(lookUp.readAllStandardOutput().startsWith("127.0.0.1 ")) << lookUp.readAllStandardError().toStdString();

    // The port an https URL without one names.
    EXPECT_EQ(m_world.server().restPort(), 443);

    // A login by name, trusting only the test authority, is answered by the stand-in server.
    const auto login = test_support::httpRequest(
        std::string("https://") + kCallsHostName +
            "/api/auth/anonymLogin?application_key=VGTRZSXQPNYWEKUFL&session_data=%7B%22version%22%3A3%2C%22client_version%22%3A1%2C"
            "%22auth_token%22%3A%22host-call-1001%22%2C%22device_id%22%3A%22e2e%22%7D",
        "GET", {}, "application/json", m_world.server().caFile());
    EXPECT_EQ(login.error, "");
    EXPECT_EQ(login.status, 200) << login.body << m_world.report();
    EXPECT_NE(login.body.find("session_key"), std::string::npos) << login.body;
}

TEST_F(TwoHostsTest, ACallFromHostAGoesThroughLibcallsIntoServiceA)
{
    ASSERT_NO_FATAL_FAILURE(startBoth());
    auto& hostA = m_world.host(kUserA);
    const auto from = hostA.lineCount();
    hostA.send("call " + std::to_string(kUserB.user));

    ASSERT_TRUE(hostA.waitFrom(from, [](const std::string& line) { return line.starts_with("call-state: trying target=user:2002"); },
                               kConnectWait))
        << m_world.report();
    const auto answer = hostA.waitFrom(
        from, [](const std::string& line) { return line.starts_with("answer: call 2002 result=success stream="); }, kConnectWait);
    ASSERT_TRUE(answer) << m_world.report();
    const auto stream = valueAfter(*answer, "stream=");
    const auto requestLine = hostA.waitFrom(
        from, [&](const std::string& line) { return line.starts_with("call-state: request-id stream=" + stream + " request="); },
        kConnectWait);
    ASSERT_TRUE(requestLine) << m_world.report();
    const auto requestId = valueAfter(*requestLine, "request=");
    ASSERT_FALSE(requestId.empty());
    // The call request reached A's service, not B's.
    EXPECT_NE(fileText(m_world.settingsOf(kUserA) / "log.txt").find("Received the new call request #" + requestId),
              std::string::npos)
        << m_world.report();
    EXPECT_EQ(fileText(m_world.settingsOf(kUserB) / "log.txt").find("Received the new call request #"), std::string::npos);

    // A hangs up; whether the call got anywhere or failed before, the service reports its end.
    hostA.send("end " + stream);
    const auto end = hostA.waitFrom(
        from,
        [&](const std::string& line) {
            return line.starts_with("call-state: finished stream=" + stream + " ") ||
                line.starts_with("call-state: failed stream=" + stream + " ");
        },
        kConnectWait);
    ASSERT_TRUE(end) << m_world.report();
    EXPECT_EQ(m_world.serviceOf(kUserA), m_serviceA);
    EXPECT_EQ(m_world.serviceOf(kUserB), m_serviceB);
    EXPECT_TRUE(ranOnce(hostA)) << m_world.report();
    EXPECT_TRUE(ranOnce(m_world.host(kUserB))) << m_world.report();
}

} // namespace
} // namespace rudiv::e2e

// The calls-server program as scripts and end-to-end tests start it: certificate files on the
// command line, the ports as one JSON line on standard output, SIGTERM to stop.
#include "test_client.h"

#include "test_support/child_process.h"
#include "test_support/pki.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/url.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace rudiv::callsserver::test {
namespace {

namespace json = boost::json;

class CallsServerProgram : public ::testing::Test {
protected:
    CallsServerProgram()
        : m_folder(std::filesystem::temp_directory_path() / ("calls-server-test-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_folder);
        const test_support::CertificateAuthority ca("Calls server program");
        const test_support::Identity identity = ca.issueServer();
        m_caPem = ca.rootPem();
        std::ofstream(m_folder / "cert.pem") << identity.certificate;
        std::ofstream(m_folder / "key.pem") << identity.privateKey;
    }

    ~CallsServerProgram() override { std::filesystem::remove_all(m_folder); }

    void start(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), CALLS_SERVER);
        m_program = std::make_unique<test_support::ChildProcess>(std::move(arguments));
    }

    // The first line of standard output, or what there was when the program ended or the bound passed.
    std::string firstLine() { return m_program->readLine(kWaitLimit); }

    std::filesystem::path m_folder;
    std::string m_caPem;
    std::unique_ptr<test_support::ChildProcess> m_program;
};

TEST_F(CallsServerProgram, PrintsItsPortsServesAndStopsOnSigterm)
{
    start(
        {"--cert", (m_folder / "cert.pem").string(), "--key", (m_folder / "key.pem").string(), "--user", "1001:host-call-1001"});
    const std::string line = firstLine();
    const json::object ports = json::parse(line).as_object();
    for (const char* name : {"rest", "signaling", "control", "stun"})
        EXPECT_GT(ports.at(name).as_int64(), 0) << name;

    boost::urls::url target("/api/auth/anonymLogin");
    target.params().append({"application_key", "VGTRZSXQPNYWEKUFL"});
    target.params().append({"session_data", R"({"version":3,"client_version":1,"auth_token":"host-call-1001","device_id":"d"})"});
    const HttpResult login = httpExchange(static_cast<std::uint16_t>(ports.at("rest").as_int64()), m_caPem, "GET",
                                          std::string(target.encoded_target()));
    EXPECT_EQ(login.status, 200);
    EXPECT_TRUE(login.object().contains("session_key")) << login.body;

    const int status = m_program->stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CallsServerProgram, RefusesToStartWithoutItsCertificate)
{
    start({"--cert", (m_folder / "missing.pem").string(), "--key", (m_folder / "key.pem").string()});
    EXPECT_EQ(firstLine(), "");
    const int status = m_program->stop(0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace rudiv::callsserver::test

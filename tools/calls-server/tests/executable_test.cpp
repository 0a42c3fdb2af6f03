// The calls-server program as scripts and end-to-end tests start it: certificate files on the
// command line, the ports as one JSON line on standard output, SIGTERM to stop.
#include "test_client.h"

#include "test_support/pki.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/url.hpp>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

extern char** environ;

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

    ~CallsServerProgram() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
        std::filesystem::remove_all(m_folder);
    }

    void start(std::vector<std::string> arguments)
    {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        arguments.insert(arguments.begin(), CALLS_SERVER);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, CALLS_SERVER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        m_output = pipeEnds[0];
        ASSERT_EQ(spawned, 0);
    }

    // The first line of standard output, or what there was when the program ended or the bound passed.
    std::string firstLine()
    {
        std::string line;
        char c = 0;
        pollfd readable{m_output, POLLIN, 0};
        while (poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(kWaitLimit).count())) == 1 &&
               read(m_output, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    int stop(int signal)
    {
        kill(m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

    std::filesystem::path m_folder;
    std::string m_caPem;
    pid_t m_pid = -1;
    int m_output = -1;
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

    const int status = stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CallsServerProgram, RefusesToStartWithoutItsCertificate)
{
    start({"--cert", (m_folder / "missing.pem").string(), "--key", (m_folder / "key.pem").string()});
    EXPECT_EQ(firstLine(), "");
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace rudiv::callsserver::test

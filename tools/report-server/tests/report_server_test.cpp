// The report-server program with the project's reporting SDK uploading to it: the journal shows what
// the SDK sent, the scripted answers reach the SDK, and bad input or vanishing clients leave the
// server serving.
#include "backend.h"
#include "session.h"

#include <boost/filesystem/operations.hpp>
#include <boost/json.hpp>
#include "test_support/report_server_process.h"
#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

namespace fs = boost::filesystem;
namespace json = boost::json;
using namespace pellix::detail;
using rudiv::test_support::HttpExchange;
using rudiv::test_support::httpRequest;
using rudiv::test_support::journalPart;
using rudiv::test_support::ReportServerProcess;

// The server program, started with a test authority of its own and a short exchange limit, so that a
// stalled answer ends in three seconds.
class ReportServerProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ReportServerProcess>(
            REPORT_SERVER, std::vector<std::string>{"--exchange-ms", "3000", "--body-limit", "1048576"});
    }
    void TearDown() override { m_server.reset(); }

    std::string caFile() const { return m_server->caFile(); }
    int reportPort() const { return m_server->reportPort(); }
    int controlPort() const { return m_server->controlPort(); }
    std::string reportUrl() const { return m_server->reportUrl(); }
    std::string controlUrl(const std::string& target) const { return m_server->controlUrl(target); }

    void script(const json::object& answer)
    {
        const HttpExchange queued = httpRequest(controlUrl("/answers"), "POST", json::serialize(answer));
        ASSERT_EQ(queued.status, 200) << queued.body;
    }

    json::array journal() { return m_server->journal(); }

    std::vector<std::string> journalPaths()
    {
        std::vector<std::string> paths;
        for (const json::value& entry : journal())
            paths.push_back(std::string(entry.at("path").as_string()));
        return paths;
    }

    // A session of an earlier run that crashed: three log lines and a dump in its crash folder.
    void crashedSession()
    {
        session earlier(data(), new_session_t{});
        earlier.set_info("1.0", 1, "d", "v", "o");
        for (const char* line : {"one", "two", "three"})
            earlier.log(line);
        const fs::path crashes = earlier.get_crashclient_crashes_path();
        fs::create_directories(crashes);
        std::ofstream(crashes / "a.dmp", std::ios::binary) << std::string("MDMP\x93\xa7\0\0", 8) << std::string(200, '\x01');
    }

    // The SDK as a host starts it, pointed at the server.
    std::unique_ptr<native_backend> sdk()
    {
        auto backend = std::make_unique<native_backend>();
        backend->set_api_endpoint(reportUrl());
        backend->set_ssl_cainfo(caFile(), {});
        backend->set_proxy(pellix::proxy_behaviour::disabled, "", false, {}, {});
        backend->init("app-key", data());
        backend->set_platform_info("1.0", 1, "d", "v", "o");
        return backend;
    }

    fs::path data() const { return fs::path((m_server->folder() / "data").string()); }

    std::unique_ptr<ReportServerProcess> m_server;
};

TEST_F(ReportServerProgram, TheJournalShowsTheCrashReportOfTheLastRunPartByPart)
{
    crashedSession();
    sdk()->upload();

    const json::array entries = journal();
    ASSERT_EQ(entries.size(), 3u) << json::serialize(entries);
    const json::object& crash = entries[0].as_object();
    EXPECT_EQ(crash.at("path"), "/api/crash/uploadNative");
    EXPECT_EQ(crash.at("query").at("crashToken"), "app-key");
    EXPECT_THAT(std::string(crash.at("userAgent").as_string()), ::testing::StartsWith("PellixSDK/"));
    EXPECT_EQ(journalPart(crash, "type").at("text"), "NATIVE");
    EXPECT_EQ(journalPart(crash, "format").at("text"), "MINIDUMP");
    EXPECT_EQ(journalPart(crash, "logLevel").at("text"), "CRASH");
    EXPECT_EQ(journalPart(crash, "uploadBean").at("json").at("tags"), json::array());
    const json::object& dump = journalPart(crash, "file");
    EXPECT_TRUE(dump.contains("gzipped"));
    EXPECT_EQ(dump.at("size"), 208);
    EXPECT_THAT(std::string(dump.at("head").as_string()), ::testing::StartsWith("4d444d5093a70000"));
    const std::string logs(journalPart(crash, "logs").at("text").as_string());
    for (const char* line : {"one", "two", "three"})
        EXPECT_THAT(logs, ::testing::HasSubstr(line));

    std::vector<std::string> statuses;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].at("path"), "/api/crash/trackSession");
        statuses.emplace_back(entries[i].at("json").at("sessions").at(0).at("status").as_string());
    }
    EXPECT_THAT(statuses, ::testing::ElementsAre("CRASH", "RUNNING"));
}

struct ScriptedCase {
    const char* name;
    json::object answer;
    // Whether the next pass sends the crash report again.
    bool keptForTheNextPass;
    // Whether the answer leaves a limit in the SDK's "commands" file.
    bool storesLimit;
};

void PrintTo(const ScriptedCase& row, std::ostream* out) { *out << row.name; }

class ScriptedAnswers : public ReportServerProgram, public ::testing::WithParamInterface<ScriptedCase> {};

TEST_P(ScriptedAnswers, ReachTheSdk)
{
    const ScriptedCase& row = GetParam();
    crashedSession();
    json::object answer = row.answer;
    answer["path"] = "/api/crash/uploadNative";
    script(answer);
    auto backend = sdk();
    const auto start = std::chrono::steady_clock::now();
    backend->upload();
    // A stalled answer ends with the server's three-second limit, well inside the client's own.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(journalPaths().front(), "/api/crash/uploadNative");
    EXPECT_EQ(fs::exists(data() / "commands"), row.storesLimit);

    const std::size_t before = journal().size();
    backend->upload();
    const std::vector<std::string> paths = journalPaths();
    const auto resent = std::count(paths.begin() + static_cast<std::ptrdiff_t>(before), paths.end(), "/api/crash/uploadNative");
    EXPECT_EQ(resent, row.keptForTheNextPass ? 1 : 0) << json::serialize(journal());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ScriptedAnswers,
    ::testing::Values(ScriptedCase{"accepted", {{"kind", "json"}}, false, false},
                      ScriptedCase{"too many requests", {{"kind", "json"}, {"status", 429}}, true, false},
                      ScriptedCase{"server error", {{"kind", "json"}, {"status", 500}}, true, false},
                      ScriptedCase{"html 503", {{"kind", "html"}}, true, false},
                      ScriptedCase{"refused", {{"kind", "json"}, {"status", 400}}, false, false},
                      ScriptedCase{"garbage", {{"kind", "garbage"}}, false, false},
                      ScriptedCase{"reset", {{"kind", "reset"}}, true, false},
                      ScriptedCase{"stall", {{"kind", "stall"}}, true, false},
                      ScriptedCase{"commands with an acceptance",
                                   {{"kind", "json"}, {"body", {{"commands", {{"featureShutdownMs", 600000}}}}}},
                                   false,
                                   true},
                      // The report is kept, but the limit holds it back while it lasts.
                      ScriptedCase{"commands with 429",
                                   {{"kind", "json"}, {"status", 429}, {"body", {{"commands", {{"featureShutdownMs", 600000}}}}}},
                                   false,
                                   true}));

int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(ReportServerProgram, MalformedInputAndVanishingClientsLeaveItServing)
{
    // Clients that leave before, during and after the TLS handshake, or mid-request in plain text.
    for (const std::string& bytes :
         {std::string(), std::string("\x16\x03\x01\x00\x05hello", 10), std::string("GET / HTTP/1.1\r\n")}) {
        const int fd = connectTo(reportPort());
        ASSERT_GE(fd, 0);
        if (!bytes.empty())
            ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
    const int half = connectTo(controlPort());
    ASSERT_GE(half, 0);
    ASSERT_EQ(write(half, "POST /answers HTTP/1.1\r\nContent-Length: 100\r\n\r\n{", 48), 48);
    close(half);

    struct Bad {
        std::string body;
        std::string contentType;
        long status;
    };
    const std::vector<Bad> bad{
        {"{\"sessions\":[", "application/json", 400},
        {"--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n\x1f\x8b\x08\x00garbage\r\n--b--\r\n",
         "multipart/form-data; boundary=b", 400},
        {"--b\r\nContent-Disposition: form-data\r\n\r\nx\r\n--b--\r\n", "multipart/form-data; boundary=b", 400},
        {std::string(1048577, 'x'), "application/octet-stream", 413},
    };
    for (const Bad& input : bad) {
        const HttpExchange refused =
            httpRequest(reportUrl() + "/api/crash/trackSession?crashToken=k", "POST", input.body, input.contentType, caFile());
        EXPECT_EQ(refused.status, input.status) << refused.body;
    }
    const json::array entries = journal();
    ASSERT_EQ(entries.size(), 3u);
    for (const json::value& entry : entries)
        EXPECT_TRUE(entry.as_object().contains("malformed")) << json::serialize(entry);
    EXPECT_EQ(httpRequest(controlUrl("/answers"), "POST", "[1]").status, 400);
    EXPECT_EQ(httpRequest(controlUrl("/answers"), "POST", R"({"kind":"json","status":99})").status, 400);

    // Still serving: the SDK's report goes through, and SIGTERM ends the program cleanly.
    crashedSession();
    sdk()->upload();
    EXPECT_EQ(journalPaths().at(3), "/api/crash/uploadNative");
    const int status = m_server->program().stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ReportServerProgram, ALongTextPartIsJournaledCutAsText)
{
    std::string text;
    while (text.size() < 70 * 1024)
        text += "\u00fcabc"; // five bytes, so that the journal's limit falls inside an "ü"
    const std::string body = "--b\r\nContent-Disposition: form-data; name=\"logs\"\r\n\r\n" + text + "\r\n--b--\r\n";
    EXPECT_EQ(
        httpRequest(reportUrl() + "/api/crash/uploadNative", "POST", body, "multipart/form-data; boundary=b", caFile()).status,
        200);
    const json::array entries = journal();
    ASSERT_EQ(entries.size(), 1u);
    const json::object& logs = journalPart(entries[0].as_object(), "logs");
    EXPECT_EQ(logs.at("size"), text.size());
    EXPECT_EQ(logs.at("truncated"), true);
    const std::string kept(logs.at("text").as_string());
    EXPECT_GT(kept.size(), 60u * 1024);
    EXPECT_EQ(kept, text.substr(0, kept.size()));
}

TEST(ReportServerCommandLine, RefusesToStartWithoutTlsMaterial)
{
    rudiv::test_support::ChildProcess program({REPORT_SERVER, "--key", "/nonexistent.pem"});
    EXPECT_EQ(program.readLine(), "");
    const int status = program.stop(0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

} // namespace

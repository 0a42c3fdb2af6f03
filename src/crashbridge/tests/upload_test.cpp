// The plug-in with the real reporting SDK against the stand-in reporting service, in a child
// program as a messenger would run it.
#include "test_support/report_server_process.h"

#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>

namespace {

using rudiv::test_support::ChildProcess;
using rudiv::test_support::journalPart;
using rudiv::test_support::ReportServerProcess;

class CrashBridgeUpload : public ::testing::Test {
protected:
    std::unique_ptr<ChildProcess> probe(const std::string& action)
    {
        return std::make_unique<ChildProcess>(std::vector<std::string>{CRASHBRIDGE_PROBE, server.reportUrl(), server.caFile(),
                                                                       (server.folder() / "data").string(), action});
    }

    ReportServerProcess server{REPORT_SERVER};
};

std::string text(const boost::json::object& entry, std::string_view part)
{
    return std::string(journalPart(entry, part).at("text").as_string());
}

TEST_F(CrashBridgeUpload, ANonFatalEventIsUploadedWithTheUsersLog)
{
    auto program = probe("nonfatal");
    ASSERT_EQ(program->readLine(), "nonfatal");
    const auto uploads = server.waitForEntries("/api/crash/uploadNative");
    ASSERT_EQ(uploads.size(), 1u) << boost::json::serialize(server.journal());
    const auto& report = uploads[0].as_object();
    EXPECT_EQ(report.at("query").at("crashToken"), "probekey");
    EXPECT_EQ(text(report, "type"), "NATIVE_NON_FATAL");
    EXPECT_EQ(text(report, "logLevel"), "NON_FATAL");
    EXPECT_THAT(text(report, "logs"), ::testing::HasSubstr("Logged with id: 1001"));
}

TEST_F(CrashBridgeUpload, ACrashIsUploadedByTheNextStart)
{
    auto crashing = probe("crash");
    ASSERT_EQ(crashing->readLine(), "crashing");
    const int status = crashing->stop(0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;

    auto next = probe("start");
    ASSERT_EQ(next->readLine(), "start");
    const auto uploads = server.waitForEntries("/api/crash/uploadNative");
    ASSERT_EQ(uploads.size(), 1u) << boost::json::serialize(server.journal());
    const auto& report = uploads[0].as_object();
    EXPECT_EQ(text(report, "type"), "NATIVE");
    EXPECT_EQ(text(report, "logLevel"), "CRASH");
    EXPECT_THAT(text(report, "logs"), ::testing::HasSubstr("Logged with id: 1001"));
}

} // namespace

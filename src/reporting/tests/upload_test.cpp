#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/json.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <gmock/gmock.h>

#include "backend.h"
#include "fake_report_client.h"
#include "reporting_fixture.h"
#include "session.h"

namespace fs = boost::filesystem;
namespace json = boost::json;
using namespace pellix::detail;

namespace {

// The client stays with the test while the backend uses it.
class SharedClient : public report_client {
public:
    explicit SharedClient(FakeReportClient& fake)
        : m_fake(fake)
    {
    }
    bool upload_crash(const boost::uuids::uuid& d, std::string_view k, util::gzipped_file& p, const session_info& i,
                      util::gzipped_file& l, const event_type& t, std::string_view s) override
    {
        return m_fake.upload_crash(d, k, p, i, l, t, s);
    }
    bool report_crashfree(std::string_view k, const json::object& r) override { return m_fake.report_crashfree(k, r); }
    bool upload_sample(const boost::uuids::uuid& d, std::string_view k, const session_info& i, util::gzipped_file& s, long a1,
                       long a2, std::string_view t, std::string_view f, std::string_view u) override
    {
        return m_fake.upload_sample(d, k, i, s, a1, a2, t, f, u);
    }

private:
    FakeReportClient& m_fake;
};

// A finished session of an earlier run, left as a crashed process leaves it.
fs::path finished_session(const fs::path& data, const std::vector<std::string>& lines, fs::path* crashes = nullptr)
{
    session earlier(data, new_session_t{});
    earlier.set_info("1.0", 1, "d", "v", "o");
    for (const auto& line : lines) {
        earlier.log(line);
    }
    const fs::path crash_folder = earlier.get_crashclient_crashes_path();
    if (crashes) {
        *crashes = crash_folder;
    }
    return earlier.get_session_root_path();
}

std::vector<fs::path> sessions_in(const fs::path& data)
{
    std::vector<fs::path> found;
    for (fs::directory_iterator it(data), end; it != end; ++it) {
        if (it->path().filename().string().rfind("session-", 0) == 0) {
            found.push_back(it->path());
        }
    }
    return found;
}

class UploadPass : public TempFolder {
protected:
    native_backend& start()
    {
        m_backend.init("key", root());
        m_backend.set_platform_info("1.0", 1, "d", "v", "o");
        m_backend.set_report_client(std::make_unique<SharedClient>(client));
        return m_backend;
    }
    FakeReportClient client;
    native_backend m_backend;
};

TEST_F(UploadPass, ACrashOfTheLastRunIsSentAndItsFoldersGo)
{
    fs::path crashes;
    const fs::path earlier = finished_session(root(), {"one", "two", "three"}, &crashes);
    TempFolder::write(crashes / "reports" / "a.dmp", "MDMP");
    TempFolder::write(crashes / "b.DMP", "not a minidump by name");
    fs::create_directories(crashes / "c.dmp");

    native_backend& backend = start();
    backend.upload();

    EXPECT_THAT(client.sent, ::testing::ElementsAre("NATIVE/MINIDUMP/CRASH"));
    EXPECT_THAT(client.crashfree_statuses, ::testing::ElementsAre("CRASH", "RUNNING"));
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_FALSE(fs::exists(crashes));
    EXPECT_EQ(sessions_in(root()).size(), 1u);
}

TEST_F(UploadPass, TheRunningSessionSendsRunningOnce)
{
    native_backend& backend = start();
    backend.upload();
    backend.upload();
    EXPECT_THAT(client.crashfree_statuses, ::testing::ElementsAre("RUNNING"));
    EXPECT_TRUE(fs::exists(backend.current_session()->get_session_root_path() / "crashfree_running_uploaded"));
}

TEST_F(UploadPass, AFailingSessionDoesNotStopTheOthers)
{
    finished_session(root(), {});
    finished_session(root(), {});
    const fs::path damaged = finished_session(root(), {});
    TempFolder::write(damaged / "info.json", "{");
    // The first final record is refused by an exception; the pass goes on with the next session.
    int refusals = 1;
    client.answer = [&](const std::string& request) -> bool {
        if (request == "crashfree:BLANK" && refusals-- > 0) {
            throw net_exception("unavailable", net_failure_type::http_error, 503, true);
        }
        return true;
    };
    native_backend& backend = start();
    backend.upload();
    EXPECT_THAT(client.crashfree_statuses, ::testing::Contains("BLANK").Times(2));
    // The refused one stays for a later pass, the broken one is deleted, the other is done.
    EXPECT_EQ(sessions_in(root()).size(), 2u);
    backend.upload();
    EXPECT_EQ(sessions_in(root()).size(), 1u);
}

TEST_F(UploadPass, RecoverableFailuresKeepTheEventForTheNextPass)
{
    native_backend& backend = start();
    const std::uint64_t id = [&] {
        TempFolder::write(root() / "report.txt", "diagnostics");
        return backend.collect_user_sample(root() / "report.txt", 0, 0, "tag");
    }();
    EXPECT_EQ(id, 1024u);
    client.answer = [](const std::string& request) -> bool {
        if (request.rfind("sample:", 0) == 0) {
            throw net_exception("timeout", net_failure_type::transport_error, 0, true);
        }
        return true;
    };
    backend.upload();
    client.answer = [](const std::string&) { return true; };
    backend.upload();
    EXPECT_THAT(client.sent, ::testing::ElementsAre("sample:report.txt", "sample:report.txt"));
    backend.upload();
    EXPECT_EQ(client.sent.size(), 2u);
}

TEST_F(UploadPass, ASessionInUseByAnotherProcessIsSkipped)
{
    const fs::path data = root();
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        session other(data, new_session_t{});
        other.set_info("1.0", 1, "d", "v", "o");
        char byte = 1;
        (void)::write(ready[1], &byte, 1);
        (void)::read(release[0], &byte, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    native_backend& backend = start();
    backend.upload();
    EXPECT_THAT(client.crashfree_statuses, ::testing::ElementsAre("RUNNING"));
    EXPECT_EQ(sessions_in(root()).size(), 2u);
    ::close(release[1]);
    ::waitpid(child, nullptr, 0);
}

TEST_F(UploadPass, StackTraceReportsAreNonFatalAndRecordTheMappingFirst)
{
    native_backend& backend = start();
    backend.stacktrace_from_here(event_type::JSON_FATAL, std::string_view("issue"), std::nullopt);
    EXPECT_TRUE(backend.current_session()->mapping().exists());
    backend.upload();
    EXPECT_THAT(client.sent, ::testing::ElementsAre("NATIVE_NON_FATAL/STACKTRACE/NON_FATAL"));
}

TEST_F(UploadPass, ReportsAndSamplesKeepTheirBudgets)
{
    native_backend& backend = start();
    TempFolder::write(root() / "s.txt", "x");
    int stored = 0;
    for (int i = 0; i < 25; ++i) {
        stored += backend.collect_user_sample(root() / "s.txt", i, 0, "") != 0 ? 1 : 0;
    }
    EXPECT_EQ(stored, 20);
    // Without a crash client no dump is made and nothing is stored.
    backend.report_nonfatal(event_type::NON_FATAL, std::nullopt, std::nullopt);
    std::size_t events = 0;
    for (fs::directory_iterator it(backend.current_session()->get_session_root_path() / "events"), end; it != end; ++it) {
        ++events;
    }
    EXPECT_EQ(events, 20u);
}

TEST_F(UploadPass, OldCrashFoldersAndTooManySessionsArePruned)
{
    fs::create_directories(root() / "crash-00000000-0000-0000-0000-000000000001");
    fs::create_directories(root() / "crash-00000000-0000-0000-0000-000000000002");
    const std::time_t now = std::time(nullptr);
    fs::last_write_time(root() / "crash-00000000-0000-0000-0000-000000000001", now - 31 * 86400);
    fs::last_write_time(root() / "crash-00000000-0000-0000-0000-000000000002", now - 29 * 86400);
    for (int i = 0; i < 34; ++i) {
        finished_session(root(), {});
    }
    client.answer = [](const std::string& request) { return request != "crashfree:BLANK"; };
    native_backend& backend = start();
    backend.upload();
    EXPECT_FALSE(fs::exists(root() / "crash-00000000-0000-0000-0000-000000000001"));
    EXPECT_TRUE(fs::exists(root() / "crash-00000000-0000-0000-0000-000000000002"));
    EXPECT_EQ(sessions_in(root()).size(), 1u) << "more than 32 kept sessions are all removed";
}

TEST_F(UploadPass, BeforeInitNothingIsLocked)
{
    native_backend backend;
    backend.upload();
    EXPECT_FALSE(fs::exists(root() / "upload.lock"));
}

} // namespace

#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <gmock/gmock.h>

#include "backend.h"
#include "crash_client.h"
#include "fake_report_client.h"
#include "reporting_fixture.h"
#include "session.h"

namespace fs = boost::filesystem;
using namespace pellix::detail;

namespace {

// Keeps what a crash report carried: the dump and the log, uncompressed.
class CapturingClient : public FakeReportClient {
public:
    std::string dump;
    std::string log;

    bool upload_crash(const boost::uuids::uuid& d, std::string_view k, util::gzipped_file& payload, const session_info& i,
                      util::gzipped_file& l, const event_type& t, std::string_view s) override
    {
        payload.ensure_raw();
        dump = util::read_file(payload.raw());
        if (l.exists()) {
            l.ensure_raw();
            log = util::read_file(l.raw());
        }
        return FakeReportClient::upload_crash(d, k, payload, i, l, t, s);
    }
};

class SharedCapturingClient : public report_client {
public:
    explicit SharedCapturingClient(CapturingClient& client)
        : m_client(client)
    {
    }
    bool upload_crash(const boost::uuids::uuid& d, std::string_view k, util::gzipped_file& p, const session_info& i,
                      util::gzipped_file& l, const event_type& t, std::string_view s) override
    {
        return m_client.upload_crash(d, k, p, i, l, t, s);
    }
    bool report_crashfree(std::string_view k, const boost::json::object& r) override { return m_client.report_crashfree(k, r); }
    bool upload_sample(const boost::uuids::uuid& d, std::string_view k, const session_info& i, util::gzipped_file& s, long a1,
                       long a2, std::string_view t, std::string_view f, std::string_view u) override
    {
        return m_client.upload_sample(d, k, i, s, a1, a2, t, f, u);
    }

private:
    CapturingClient& m_client;
};

// What the test reads back from a minidump, independently of the writer.
struct DumpFacts {
    std::uint32_t signal = 0;
    std::uint32_t exception_thread = 0;
    std::uint32_t listed_thread = 0;
    std::uint64_t ip = 0;
    bool ip_in_module = false;
    std::size_t modules = 0;
};

template <typename T>
T at(const std::string& data, std::size_t offset)
{
    T value{};
    if (offset + sizeof(T) <= data.size()) {
        std::memcpy(&value, data.data() + offset, sizeof(T));
    }
    return value;
}

DumpFacts read_dump(const std::string& data)
{
    DumpFacts facts;
    if (at<std::uint32_t>(data, 0) != 0x504d444d) {
        return facts;
    }
    const auto streams = at<std::uint32_t>(data, 8);
    const auto directory = at<std::uint32_t>(data, 12);
    std::uint32_t exception = 0;
    std::uint32_t threads = 0;
    std::uint32_t modules = 0;
    for (std::uint32_t i = 0; i < streams; ++i) {
        const auto type = at<std::uint32_t>(data, directory + i * 12);
        const auto rva = at<std::uint32_t>(data, directory + i * 12 + 8);
        if (type == 6) {
            exception = rva;
        } else if (type == 3) {
            threads = rva;
        } else if (type == 4) {
            modules = rva;
        }
    }
    facts.exception_thread = at<std::uint32_t>(data, exception);
    facts.signal = at<std::uint32_t>(data, exception + 8);
    facts.ip = at<std::uint64_t>(data, at<std::uint32_t>(data, exception + 164) + 248);
    if (at<std::uint32_t>(data, threads) == 1) {
        facts.listed_thread = at<std::uint32_t>(data, threads + 4);
    }
    facts.modules = at<std::uint32_t>(data, modules);
    for (std::size_t i = 0; i < facts.modules; ++i) {
        const auto base = at<std::uint64_t>(data, modules + 4 + i * 108);
        const auto size = at<std::uint32_t>(data, modules + 4 + i * 108 + 8);
        facts.ip_in_module = facts.ip_in_module || (facts.ip >= base && facts.ip < base + size);
    }
    return facts;
}

// The faults are the point: the sanitizers' own checks stay out of them.
#define FAULT __attribute__((noinline, no_sanitize("undefined", "address")))

FAULT int overflow(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return overflow(depth + 1) + frame[0];
}

// Read through a volatile pointer, so the compiler cannot see the store is to null and drop it.
int* volatile null_target = nullptr;

FAULT void null_write() { *null_target = 1; }

FAULT void divide_by_zero()
{
    // A numerator of 1 would let the compiler avoid the division.
    volatile int numerator = 7;
    volatile int zero = 0;
    volatile int result = numerator / zero;
    (void)result;
}

FAULT void stack_overflow() { (void)overflow(0); }

void fault_on_second_thread()
{
    std::thread([] {
        ensure_alternate_stack();
        null_write();
    }).join();
}

struct Crash {
    const char* name;
    int signal;
    void (*fault)();
    bool tiny_file_limit = false;
};

void PrintTo(const Crash& crash, std::ostream* out) { *out << crash.name; }

class CrashTable : public TempFolder, public ::testing::WithParamInterface<Crash> {};

std::size_t count_lines(const fs::path& file)
{
    std::ifstream in(file.string());
    return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

TEST_P(CrashTable, TheNextStartUploadsTheCrash)
{
    const Crash& crash = GetParam();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        native_backend backend;
        backend.init("key", root());
        backend.set_platform_info("1.0", 1, "d", "v", "o");
        for (const char* line : {"line one", "line two", "line three"}) {
            backend.log(line);
        }
        // The lines are written by the log's own thread; the crash comes once they are on disk.
        const fs::path log = backend.current_session()->session_logs().last_logfile();
        for (int i = 0; i < 500 && count_lines(log) < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        backend.install_crash_handler();
        if (crash.tiny_file_limit) {
            rlimit limit{64, 64};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        crash.fault();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), crash.signal);

    std::size_t dumps = 0;
    for (fs::recursive_directory_iterator it(root()), end; it != end; ++it) {
        dumps += it->path().extension() == ".dmp" || it->path().extension() == ".part" ? 1 : 0;
    }
    if (crash.tiny_file_limit) {
        EXPECT_EQ(dumps, 0u);
        return;
    }
    EXPECT_EQ(dumps, 1u);

    CapturingClient client;
    native_backend next;
    next.init("key", root());
    next.set_report_client(std::make_unique<SharedCapturingClient>(client));
    next.upload();
    EXPECT_THAT(client.sent, ::testing::ElementsAre("NATIVE/MINIDUMP/CRASH"));
    EXPECT_THAT(client.crashfree_statuses, ::testing::Contains("CRASH"));
    const DumpFacts facts = read_dump(client.dump);
    EXPECT_EQ(facts.signal, static_cast<std::uint32_t>(crash.signal));
    EXPECT_NE(facts.exception_thread, 0u);
    EXPECT_EQ(facts.exception_thread, facts.listed_thread);
    EXPECT_GT(facts.modules, 0u);
    EXPECT_TRUE(facts.ip_in_module) << std::hex << facts.ip;
    for (const char* line : {"line one", "line two", "line three"}) {
        EXPECT_NE(client.log.find(line), std::string::npos) << line;
    }
    std::size_t folders = 0;
    for (fs::directory_iterator it(root()), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        folders += name.rfind("session-", 0) == 0 || name.rfind("crash-", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(folders, 1u) << "only the new session is left";
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashTable,
                         ::testing::Values(Crash{"null_write", SIGSEGV, &null_write},
                                           Crash{"abort", SIGABRT, [] { std::abort(); }},
                                           Crash{"division_by_zero", SIGFPE, &divide_by_zero},
                                           Crash{"main_thread_stack_overflow", SIGSEGV, &stack_overflow},
                                           Crash{"second_thread", SIGSEGV, &fault_on_second_thread},
                                           Crash{"tiny_file_size_limit", SIGSEGV, &null_write, true}));

TEST(CrashClient, DumpsOnRequestAndKeepsRunning)
{
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("pellix-dump-%%%%-%%%%");
    native_crashclient client;
    EXPECT_FALSE(client.create_dump_file());
    client.install(folder);
    EXPECT_TRUE(client.supports_dump());
    std::optional<fs::path> dump;
    std::thread([&] { dump = client.create_dump_file(); }).join();
    ASSERT_TRUE(dump);
    const DumpFacts facts = read_dump(util::read_file(*dump));
    EXPECT_EQ(facts.signal, 0u);
    EXPECT_TRUE(facts.ip_in_module);
    const auto second = client.create_dump_file();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *dump);
    client.uninstall();
    fs::remove_all(folder);
}

} // namespace

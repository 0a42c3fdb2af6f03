#include "crash_reporter.h"

#include "platform/logger_records.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <stdexcept>

using namespace CrashReports;
using namespace CrashReports::Pellix;

namespace {

// Every SDK call as one line of text, in order.
class RecordingAdapter final : public IPellixAdapter {
public:
    void enableLogging() const override { calls.push_back("enableLogging"); }
    void init(const AppKey& appKey, const DataFolder& databasePath) const override
    {
        calls.push_back(fmt::format("init {} {}", appKey.get(), databasePath.get()));
    }
    void setPlatformInfo(const VersionName& versionName, const ProductVersionNumber& versionNumber, const DeviceName& deviceName,
                         const VendorName& vendorName, const OsName& osName) const override
    {
        maybeThrow("setPlatformInfo");
        calls.push_back(fmt::format("setPlatformInfo {} {} {} {} {}", versionName.get(), versionNumber.value, deviceName.c_str(),
                                    vendorName.c_str(), osName.get()));
    }
    void installCrashHandler() const override { calls.push_back("installCrashHandler"); }
    void uploadCrashes() const override { calls.push_back("uploadCrashes"); }
    void hadrfixCrashclient() const override { calls.push_back("hadrfixCrashclient"); }
    void log(const std::string& text) const override { calls.push_back("log " + text); }
    void logError(::Logger::Severity severity, const std::string& text) const override
    {
        calls.push_back(fmt::format("logError {} {}", static_cast<int>(severity), text));
    }
    bool supportsArbitraryDump() const override
    {
        calls.push_back("supportsArbitraryDump");
        return dumps;
    }
    void setUserId(const std::string& userId) const override { calls.push_back("setUserId " + userId); }
    void reportNonfatalFromHere() const override { calls.push_back("reportNonfatalFromHere"); }

    void maybeThrow(const std::string& call) const
    {
        if (call == failing)
            throw std::runtime_error("SDK refused " + call);
    }

    mutable std::vector<std::string> calls;
    bool dumps = true;
    std::string failing;
};

// Only what the reporter and the last-log reader ask for; the rest is never reached.
class FakeFs final : public Utilities::Filesystem::IFsAccessor {
public:
    using Path = Utilities::Filesystem::Path;
    using Bytes = Utilities::Filesystem::Bytes;

    void writeToFile(const Path&, std::span<const char>) override { unexpected(); }
    Bytes readFile(const Path& path) override
    {
        reads.push_back(path);
        const auto& text = files.at(path);
        return Bytes(text.begin(), text.end());
    }
    Bytes readFileEnd(const Path& path, std::uint64_t count) override
    {
        const auto& text = files.at(path);
        const auto size = std::min<std::size_t>(count, text.size());
        return Bytes(text.end() - static_cast<std::ptrdiff_t>(size), text.end());
    }
    void deleteFile(const Path&) noexcept override {}
    void deleteAll(const Path&) noexcept override {}
    void createDirs(const Path&) noexcept override {}
    std::vector<Path> getDirContent(const Path& path) const override
    {
        listed.push_back(path);
        return listing;
    }
    bool exists(const Path& path) const noexcept override { return files.contains(path); }
    bool tryMoveFile(const Path&, const Path&) noexcept override { return false; }
    bool moveFile(const Path&, const Path&) noexcept override { return false; }
    bool copyFile(const Path&, const Path&) noexcept override { return false; }
    std::uint64_t getFileSize(const Path&) const noexcept override { return 0; }
    std::filesystem::file_time_type getFileTimestamp(const Path& path) const noexcept override
    {
        const auto found = times.find(path);
        return found == times.end() ? std::filesystem::file_time_type{} : found->second;
    }
    Path tempFilePath(const Path&) const noexcept override { return {}; }
    bool isDirectory(const Path&) const noexcept override { return false; }
    std::vector<std::filesystem::directory_entry> entryList(const Path&) const noexcept override { return {}; }
    Path tempDirPath() const noexcept override { return {}; }
    bool isReadableFile(const Path&) const noexcept override { return false; }

    static void unexpected() { throw std::logic_error("unexpected file system call"); }

    std::map<Path, std::string> files;
    std::map<Path, std::filesystem::file_time_type> times;
    std::vector<Path> listing;
    mutable std::vector<Path> listed;
    std::vector<Path> reads;
};

class CountingInitializer final : public IPellixInitializer {
public:
    bool init() const override
    {
        ++runs;
        if (throws)
            throw Utilities::CheckException("Pellix: application key is empty");
        return result;
    }
    mutable int runs = 0;
    bool result = true;
    bool throws = false;
};

constexpr const char* kPtraceScope = "/proc/sys/kernel/yama/ptrace_scope";

std::shared_ptr<HardcodeSettingsProvider> makeSettings(std::string appKey = "K3y:@[`z",
                                                       CrashHandlingStatus status = CrashHandlingStatus::Enabled)
{
    return std::make_shared<HardcodeSettingsProvider>(DataFolder("/data/reports"), VersionName("4.2.1"),
                                                      ProductVersionNumber{4021}, DeviceName(u8"Gerät"), VendorName(u8"Maker"),
                                                      OsName("Debian GNU/Linux 12"), AppKey(std::move(appKey)), status, 1000, 32);
}

std::vector<std::string> messagesOf(const std::vector<::Logger::Record>& records)
{
    std::vector<std::string> texts;
    for (const auto& record : records)
        texts.push_back(fmt::format("{} {}", static_cast<int>(record.severity), record.message));
    return texts;
}

struct Reporter {
    explicit Reporter(std::optional<std::string> ptraceScope, std::shared_ptr<HardcodeSettingsProvider> settings = makeSettings())
    {
        if (ptraceScope)
            fs->files[kPtraceScope] = *ptraceScope;
        auto owned = std::make_unique<CountingInitializer>();
        initializer = owned.get();
        reporter = std::make_unique<CrashReporter>(adapter, std::move(owned), settings, fs);
    }
    std::shared_ptr<RecordingAdapter> adapter = std::make_shared<RecordingAdapter>();
    std::shared_ptr<FakeFs> fs = std::make_shared<FakeFs>();
    CountingInitializer* initializer = nullptr;
    std::unique_ptr<CrashReporter> reporter;
};

} // namespace

TEST(PellixInitializerTest, ValidSettingsSetUpTheSdkInOrderAndNothingElse)
{
    auto adapter = std::make_shared<RecordingAdapter>();
    PellixInitializer initializer(
        adapter, makeSettings(),
        std::make_shared<LastLogReader>(LastLogReader::Params{"/logs", 4000}, std::make_shared<FakeFs>()));
    EXPECT_TRUE(initializer.init());
    EXPECT_EQ(
        adapter->calls,
        (std::vector<std::string>{"init K3y:@[`z /data/reports", "setPlatformInfo 4.2.1 4021 Gerät Maker Debian GNU/Linux 12",
                                  "installCrashHandler", "uploadCrashes"}));
}

TEST(PellixInitializerTest, ApplicationKeysOutsideDigitsToLowercaseZAreRefusedBeforeAnySdkCall)
{
    const std::vector<std::pair<std::string, bool>> keys = {
        {"", false},          {"-", false},      {"ab cd", false},  {"abc{", false}, {"abc\x80", false},
        {"0123456789", true}, {":;<=>?@", true}, {"[\\]^_`", true}, {"z", true},
    };
    for (const auto& [key, accepted] : keys) {
        auto adapter = std::make_shared<RecordingAdapter>();
        PellixInitializer initializer(adapter, makeSettings(key),
                                      std::make_shared<LastLogReader>(LastLogReader::Params{}, std::make_shared<FakeFs>()));
        if (accepted) {
            EXPECT_TRUE(initializer.init()) << key;
        } else {
            try {
                initializer.init();
                ADD_FAILURE() << "accepted " << key;
            } catch (const Utilities::CheckException& e) {
                EXPECT_STREQ(e.what(), "Pellix: application key is empty") << key;
            }
            EXPECT_TRUE(adapter->calls.empty()) << key;
        }
    }
}

TEST(PellixInitializerTest, AFailingSdkCallStopsTheSetUpWithALogLine)
{
    ::Logger::ScopedRecordCapture capture;
    auto adapter = std::make_shared<RecordingAdapter>();
    adapter->failing = "setPlatformInfo";
    PellixInitializer initializer(adapter, makeSettings(),
                                  std::make_shared<LastLogReader>(LastLogReader::Params{}, std::make_shared<FakeFs>()));
    EXPECT_FALSE(initializer.init());
    EXPECT_EQ(adapter->calls, (std::vector<std::string>{"init K3y:@[`z /data/reports"}));
    EXPECT_EQ(messagesOf(capture.withCategory("PellixInitializer")), (std::vector<std::string>{"3 SDK refused setPlatformInfo"}));
}

TEST(CrashReporterTest, PtraceRestrictionDecidesWhetherTheSdkIsSetUp)
{
    struct Case {
        std::optional<std::string> scope;
        bool setUp;
        std::vector<std::string> logged;
    };
    const std::string missing =
        "3 ptrace_scope file is not exists, syscall ptrace may not allowed, which cause to Pellix not work";
    const std::string restricted = "3 syscall ptrace is restricted on this computer, Pellix will not work";
    const std::vector<Case> cases = {
        {std::nullopt, true, {missing}}, {"", true, {}}, {"0\n", true, {}}, {"1\n", true, {}}, {"2\n", false, {restricted}},
        {"3\n", false, {restricted}},
    };
    for (const auto& c : cases) {
        ::Logger::ScopedRecordCapture capture;
        Reporter r(c.scope);
        EXPECT_EQ(r.initializer->runs, c.setUp ? 1 : 0) << c.scope.value_or("missing");
        EXPECT_EQ(r.reporter->status(), c.setUp ? InitializationStatus::Initialized : InitializationStatus::NotInitialized);
        EXPECT_EQ(messagesOf(capture.withCategory("CrashReporter")), c.logged) << c.scope.value_or("missing");
    }
}

TEST(CrashReporterTest, DisabledHandlingAndFailingSetUpLeaveItNotInitialized)
{
    {
        ::Logger::ScopedRecordCapture capture;
        Reporter r("0", makeSettings("key", CrashHandlingStatus::Disabled));
        EXPECT_EQ(r.initializer->runs, 0);
        EXPECT_TRUE(r.fs->reads.empty());
        EXPECT_EQ(messagesOf(capture.withCategory("CrashReporter")),
                  (std::vector<std::string>{"1 Handling of crashes is disabled, crashes will be ignored"}));
    }
    ::Logger::ScopedRecordCapture capture;
    auto adapter = std::make_shared<RecordingAdapter>();
    auto initializer = std::make_unique<CountingInitializer>();
    initializer->throws = true;
    CrashReporter reporter(adapter, std::move(initializer), makeSettings(), std::make_shared<FakeFs>());
    EXPECT_EQ(reporter.status(), InitializationStatus::NotInitialized);
    const auto logged = messagesOf(capture.withCategory("CrashReporter"));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "3 Pellix: application key is empty");

    // A reporter that never set the SDK up hands out loggers that refuse.
    auto logger = reporter.getLogger();
    logger->attachMessage("text");
    EXPECT_TRUE(adapter->calls.empty());
}

TEST(CrashReporterTest, NullPartsAreRefusedWithTheirTypeName)
{
    try {
        CrashReporter reporter(std::make_shared<RecordingAdapter>(), std::make_unique<CountingInitializer>(), nullptr,
                               std::make_shared<FakeFs>());
        FAIL() << "built without settings";
    } catch (const Utilities::CheckException& e) {
        EXPECT_EQ(std::string(e.what()),
                  fmt::format("[{}]: Not nullable pointer is null", typeid(std::shared_ptr<ISettingsProvider>).name()));
    }
    EXPECT_THROW(CrashReports::Pellix::Logger(nullptr, InitializationStatus::Initialized, 1, 1), Utilities::CheckException);
    EXPECT_THROW(LastLogReader(LastLogReader::Params{}, nullptr), Utilities::CheckException);
}

TEST(CrashReporterTest, NonFatalEventsNeedArbitraryDumps)
{
    Reporter r("2");
    r.reporter->sendNonFatalEventFromHere();
    EXPECT_EQ(r.adapter->calls, (std::vector<std::string>{"supportsArbitraryDump", "reportNonfatalFromHere", "uploadCrashes"}));
    r.adapter->calls.clear();
    r.adapter->dumps = false;
    r.reporter->sendNonFatalEventFromHere();
    EXPECT_EQ(r.adapter->calls, (std::vector<std::string>{"supportsArbitraryDump"}));
}

TEST(CrashReporterLoggerTest, AttachedTextStaysWithinEachLoggersBudget)
{
    Reporter r("0");
    auto logger = r.reporter->getLogger();
    ::Logger::ScopedRecordCapture capture;
    logger->attachMessage(std::string(600, 'a'));
    logger->attachMessage(std::string(500, 'b'));
    logger->attachMessage(std::string(400, 'c'));
    logger->attachMessage("d");
    ASSERT_EQ(r.adapter->calls.size(), 2u);
    EXPECT_EQ(r.adapter->calls[0], "log " + std::string(600, 'a'));
    EXPECT_EQ(r.adapter->calls[1], "log " + std::string(400, 'c'));
    EXPECT_EQ(messagesOf(capture.withCategory("CrashReporter")),
              (std::vector<std::string>(2, "2 Do not attach message to pellix session, too many messages")));

    // Another logger of the same reporter starts with a budget of its own.
    r.reporter->getLogger()->attachMessage(std::string(1000, 'e'));
    EXPECT_EQ(r.adapter->calls.size(), 3u);
}

TEST(CrashReporterLoggerTest, ErrorRecordsGoToTheLiveLogAndAsReportsCutOnACharacter)
{
    Reporter r("0");
    auto logger = r.reporter->getLogger();
    const std::string forty(40, 'x');
    logger->logErrorToServer(::Logger::Severity::Error, forty);
    // 31 ASCII bytes then a two-byte character: the 32-byte cut would split it.
    const std::string split = std::string(31, 'y') + "é" + "tail";
    logger->logErrorToServer(static_cast<::Logger::Severity>(4), split);
    EXPECT_EQ(r.adapter->calls,
              (std::vector<std::string>{"log " + forty, "supportsArbitraryDump", "logError 3 " + forty.substr(0, 32),
                                        "log " + split, "supportsArbitraryDump", "logError 4 " + std::string(31, 'y')}));

    r.adapter->calls.clear();
    r.adapter->dumps = false;
    ::Logger::ScopedRecordCapture capture;
    logger->logErrorToServer(::Logger::Severity::Error, "short");
    EXPECT_EQ(r.adapter->calls, (std::vector<std::string>{"log short", "supportsArbitraryDump"}));
    EXPECT_EQ(messagesOf(capture.withCategory("CrashReporter")),
              (std::vector<std::string>{"2 Do not log message to pellix from current call stack, is not supported"}));
}

TEST(CrashReporterLoggerTest, UserIdIsAttachedAndSetOnlyWhenInitialized)
{
    Reporter r("0");
    r.reporter->getLogger()->logUserId("1001");
    EXPECT_EQ(r.adapter->calls, (std::vector<std::string>{"log Logged with id: 1001", "setUserId 1001"}));

    Reporter off("2");
    ::Logger::ScopedRecordCapture capture;
    auto logger = off.reporter->getLogger();
    logger->logUserId("1001");
    logger->logErrorToServer(::Logger::Severity::Error, "boom");
    logger->attachMessage("text");
    EXPECT_TRUE(off.adapter->calls.empty());
    EXPECT_EQ(messagesOf(capture.withCategory("CrashReporter")),
              (std::vector<std::string>{"2 Do not set user id, pellix was not initialized",
                                        "2 Do not log message to pellix from current call stack, pellix was not initialized",
                                        "2 Do not attach message to pellix session, pellix was not initialized"}));
}

TEST(CrashReporterLoggerTest, ReportTypeCodes)
{
    const std::vector<std::pair<int, int>> codes = {{0, -1}, {1, -1}, {2, -1}, {3, 1}, {4, 0}, {5, -1}};
    for (const auto& [severity, code] : codes)
        EXPECT_EQ(reportTypeCode(static_cast<::Logger::Severity>(severity)), code) << severity;
}

TEST(LastLogReaderTest, ReadsTheTailOfTheNewestEntryFirstListedOnATie)
{
    using namespace std::chrono_literals;
    auto fs = std::make_shared<FakeFs>();
    const std::filesystem::file_time_type base{};
    fs->listing = {"/logs/old.log", "/logs/b.log", "/logs/a.log", "/logs/unreadable"};
    fs->times = {{"/logs/old.log", base + 1s}, {"/logs/b.log", base + 5s}, {"/logs/a.log", base + 5s}};
    fs->files = {{"/logs/old.log", "old"}, {"/logs/b.log", "0123456789"}, {"/logs/a.log", "a"}};
    LastLogReader reader({"/logs", 4}, fs);
    const auto tail = reader.get();
    EXPECT_EQ(std::string(tail.begin(), tail.end()), "6789");
    EXPECT_EQ(fs->listed, (std::vector<Utilities::Filesystem::Path>{"/logs"}));

    fs->listing.clear();
    EXPECT_TRUE(reader.get().empty());
}

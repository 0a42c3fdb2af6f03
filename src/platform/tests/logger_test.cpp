#include "platform/logger.h"
#include "platform/logger_records.h"

#include "log_folder_sink.h"
#include "utf16.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        m_path = fs::temp_directory_path() / ("logger-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        fs::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::vector<fs::path> logFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return *Logger::LogFolderSink::logFileNumber(a.filename().native()) <
            *Logger::LogFolderSink::logFileNumber(b.filename().native());
    });
    return files;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LoggerTest, SeverityThreshold)
{
    const auto previous = Logger::minSeverity();
    Logger::setMinSeverity(Logger::Severity::Warning);
    EXPECT_FALSE(Logger::needWriteSeverity(Logger::Severity::Trace));
    EXPECT_FALSE(Logger::needWriteSeverity(Logger::Severity::Info));
    EXPECT_TRUE(Logger::needWriteSeverity(Logger::Severity::Warning));
    EXPECT_TRUE(Logger::needWriteSeverity(Logger::Severity::Error));

    Logger::ScopedRecordCapture capture;
    Logger::setMinSeverity(Logger::Severity::Warning);
    Logger::writeMessage(Logger::Severity::Info, "Scheduler", "dropped", "a/b", 1, "f");
    Logger::writeMessage(Logger::Severity::Error, "Scheduler", "kept", "a/b", 2, "f");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "kept");
    Logger::setMinSeverity(previous);
}

TEST(LoggerTest, RecordCarriesEveryArgument)
{
    Logger::ScopedRecordCapture capture;
    Logger::writeMessage(Logger::Severity::Warning, "SettingsStorage", "Failed to get value for key: k",
                         "orvane_components/components/storage/settings/src/settings_storage", 42, "get");
    const auto records = capture.withCategory("SettingsStorage");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, Logger::Severity::Warning);
    EXPECT_EQ(records[0].message, "Failed to get value for key: k");
    EXPECT_EQ(records[0].file, "orvane_components/components/storage/settings/src/settings_storage");
    EXPECT_EQ(records[0].line, 42);
    EXPECT_EQ(records[0].function, "get");
}

TEST(LoggerTest, NullSourcePointersAreAccepted)
{
    Logger::ScopedRecordCapture capture;
    Logger::writeMessage(Logger::Severity::Info, "Desktop", "no place", nullptr, 0, nullptr);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].file, "");
    EXPECT_EQ(records[0].function, "");
}

TEST(LoggerTest, Utf16MessagesArriveAsUtf8)
{
    Logger::ScopedRecordCapture capture;
    Logger::writeMessage(Logger::Severity::Info, "Utils", std::u16string_view(u"open /tmp/файл \U0001F600"),
                         "utils/desktop/src/open", 7, "openFile");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "open /tmp/файл \xF0\x9F\x98\x80");
}

TEST(Utf16Test, Conversion)
{
    struct Case {
        std::u16string input;
        std::string expected;
    };
    const Case cases[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"}, // lone high surrogate
        {u"x" + std::u16string(1, char16_t(0xDC00)), "x\xEF\xBF\xBD"}, // lone low surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(Logger::utf16ToUtf8(c.input), c.expected);
}

TEST(LoggerTest, InitWritesIntoTheFolder)
{
    TempFolder folder;
    const auto logs = folder.path() / "orvane" / "logs";
    Logger::Config config;
    config.folder = logs;
    Logger::init(config);
    EXPECT_EQ(Logger::getLogsPath(), logs);
    EXPECT_EQ(Logger::minSeverity(), Logger::Severity::Info);

    ASSERT_TRUE(Logger::needWriteSeverity(Logger::Severity::Error));
    Logger::writeMessage(Logger::Severity::Error, "Orvane", "Could not start", "client/orvane", 9, "createComponents");
    Logger::writeMessage(Logger::Severity::Trace, "Orvane", "too detailed", "client/orvane", 10, "createComponents");

    const auto files = logFiles(logs);
    ASSERT_EQ(files.size(), 1u);
    const auto text = readFile(files[0]);
    EXPECT_THAT(text, HasSubstr("[Orvane] Could not start"));
    EXPECT_THAT(text, HasSubstr("client/orvane:9 createComponents"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("too detailed")));
}

TEST(LoggerTest, UnusableFolderKeepsTheCurrentOutput)
{
    TempFolder folder;
    const auto before = Logger::getLogsPath();
    const auto blocker = folder.path() / "file";
    std::ofstream(blocker) << "x";
    Logger::Config config;
    config.folder = blocker / "logs";
    Logger::init(config);
    EXPECT_EQ(Logger::getLogsPath(), before);
    Logger::writeMessage(Logger::Severity::Error, "Orvane", "still logging", "f", 1, "g");
}

TEST(LoggerTest, ConcurrentWritersAndListeners)
{
    Logger::ScopedRecordCapture capture;
    constexpr int kThreads = 4;
    constexpr int kRecords = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i) {
                Logger::writeMessage(Logger::Severity::Info, "Concurrent", std::to_string(t * kRecords + i), "f", i, "g");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(capture.withCategory("Concurrent").size(), static_cast<std::size_t>(kThreads * kRecords));
}

TEST(LogFolderSinkTest, FileNames)
{
    struct Case {
        const char* name;
        std::optional<std::uint64_t> number;
    };
    const Case cases[] = {
        {"log_1_[2024-01-01_10-00-00_55].txt", 1},
        {"log_42_[x].txt", 42},
        {"log_7_[].txt", 7},
        {"log__[x].txt", std::nullopt},
        {"log_1_x.txt", std::nullopt},
        {"log_1_[x].txt.1", std::nullopt},
        {"other.txt", std::nullopt},
        {"log_99999999999999999999999_[x].txt", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Logger::LogFolderSink::logFileNumber(c.name), c.number) << c.name;
}

TEST(LogFolderSinkTest, RotatesAndKeepsTheTotalUnderTheLimit)
{
    TempFolder folder;
    std::ofstream(folder.path() / "unrelated.txt") << std::string(500, 'u');
    auto sink = std::make_shared<Logger::LogFolderSink>(folder.path(), 200, 700);
    spdlog::logger logger("rotation", sink);
    logger.set_pattern("%v");
    logger.flush_on(spdlog::level::trace);
    for (int i = 0; i < 40; ++i)
        logger.info("record {:02} {}", i, std::string(40, 'x'));

    std::uint64_t total = 0;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        if (!Logger::LogFolderSink::logFileNumber(entry.path().filename().native()))
            continue;
        files.push_back(entry.path());
        total += fs::file_size(entry.path());
        EXPECT_LE(fs::file_size(entry.path()), 200u);
    }
    EXPECT_GT(files.size(), 1u);
    EXPECT_LE(total, 700u + 200u); // the limit, plus the file being written
    EXPECT_TRUE(fs::exists(folder.path() / "unrelated.txt"));
    // The newest records survive; the oldest went with their files.
    EXPECT_THAT(readFile(sink->currentFile()), HasSubstr("record 39"));
    bool oldestKept = false;
    for (const auto& file : files)
        oldestKept |= readFile(file).find("record 00") != std::string::npos;
    EXPECT_FALSE(oldestKept);
}

TEST(LogFolderSinkTest, NextRunContinuesTheNumbering)
{
    TempFolder folder;
    std::ofstream(folder.path() / "log_41_[earlier].txt") << "old\n";
    Logger::LogFolderSink sink(folder.path(), 1000, 100000);
    EXPECT_EQ(Logger::LogFolderSink::logFileNumber(sink.currentFile().filename().native()), 42u);
    EXPECT_TRUE(fs::exists(folder.path() / "log_41_[earlier].txt"));
}

} // namespace

namespace {

// Keeps what reaches it; its own error line would come back to it were it not kept out.
class RecordingServerLogger final : public Logger::IServerLogger {
public:
    void logUserId(const std::string& userId) override { calls.push_back("user:" + userId); }
    void logErrorToServer(Logger::Severity severity, const std::string& message) override
    {
        calls.push_back("error" + std::to_string(static_cast<int>(severity)) + ":" + message);
        Logger::writeMessage(Logger::Severity::Error, "Server", "could not send " + message, nullptr, 0, nullptr);
    }
    std::vector<std::string> calls;
};

TEST(LoggerTest, ErrorRecordsAndTheUserGoToTheServerLoggerOnce)
{
    auto server = std::make_shared<RecordingServerLogger>();
    Logger::logUserId("before");
    Logger::attachServerLogger(server);
    Logger::writeMessage(Logger::Severity::Info, "Host", "not an error", nullptr, 0, nullptr);
    Logger::writeMessage(Logger::Severity::Warning, "Host", "a warning", nullptr, 0, nullptr);
    Logger::writeMessage(Logger::Severity::Error, "Host", "broken", nullptr, 0, nullptr);
    Logger::writeMessage(static_cast<Logger::Severity>(4), "Host", "fatal", nullptr, 0, nullptr);
    Logger::logUserId("1001");
    Logger::attachServerLogger(nullptr);
    Logger::writeMessage(Logger::Severity::Error, "Host", "after", nullptr, 0, nullptr);
    EXPECT_EQ(server->calls, (std::vector<std::string>{"error3:broken", "error4:fatal", "user:1001"}));
}

} // namespace

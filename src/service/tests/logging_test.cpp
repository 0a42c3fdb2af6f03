#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>

#include <fstream>
#include <sstream>

#include "message_capture.h"
#include "settings_folder.h"
#include "utils/log_filters.h"
#include "utils/logging.h"
#include "utils/ring_buffer_sink.h"

namespace {

spdlog::details::log_msg record(std::string_view text, spdlog::level::level_enum level = spdlog::level::info)
{
    return spdlog::details::log_msg(spdlog::source_loc{}, "app", level, spdlog::string_view_t(text.data(), text.size()));
}

std::string formatted(spdlog::formatter& formatter, std::string_view text)
{
    spdlog::memory_buf_t buffer;
    formatter.format(record(text), buffer);
    std::string line(buffer.data(), buffer.size());
    // The text follows the last "] " of the line's prefix.
    return line.substr(line.find("] ", line.find("[info]")) + 2);
}

TEST(RedactionChain, ReplacesSecretValuesAndForbiddenLines)
{
    const auto chain = Utils::Logger::makeRedactionChain();
    const std::pair<const char*, const char*> cases[] = {
        {"login token=abc123 done", "login token=[filtered out] done\n"},
        {R"({"secret": "s3cr3t", "user": 1})",
         R"({"secret": "[filtered out]", "user": 1})"
         "\n"},
        {"auth=one, key=two and more", "auth=[filtered out], key=[filtered out] and more\n"},
        {"monkey=banana", "monkey=[filtered out]\n"},
        {"password=visible", "password=visible\n"},
        {"credential=(abc)", "credential=([filtered out])\n"},
        {"this mentions source code somewhere", "[filtered out]\n"},
        {"see https://web.rudiv.invalid/nim/page", "[filtered out]\n"},
        {"nothing to hide", "nothing to hide\n"},
        // Values in quotes and brackets: the value itself goes, whatever stands around it.
        {"key=['x']", "key=['[filtered out]']\n"},
        {R"(key=["x"])",
         R"(key=["[filtered out]"])"
         "\n"},
        {"key=[x]", "key=[[filtered out]]\n"},
        {"token= ['abc'] next", "token= ['[filtered out]'] next\n"},
        {"secret={abc}", "secret={[filtered out]}\n"},
        {R"(token = "abc")",
         R"(token = "[filtered out]")"
         "\n"},
        {"token:    abc", "token:    [filtered out]\n"},
        {R"({'token': 'abc', 'user': 'me'})",
         R"({'token': '[filtered out]', 'user': 'me'})"
         "\n"},
        // Keys in any case.
        {"Token=visible", "Token=[filtered out]\n"},
        {"SECRET: abc", "SECRET: [filtered out]\n"},
        {"Api-Key=abc", "Api-Key=[filtered out]\n"},
        // The credentials of an authorization header, not its scheme.
        {"Authorization: Bearer xyz", "Authorization: Bearer [filtered out]\n"},
        {"authorization: basic dXNlcjpwYXNz", "authorization: basic [filtered out]\n"},
        {"token=bearer", "token=[filtered out]\n"},
        // A key with nothing after it leaves the line as it is.
        {"token=", "token=\n"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(formatted(*chain, input), expected) << input;
        const auto copy = chain->clone();
        EXPECT_EQ(formatted(*copy, input), expected) << "clone: " << input;
    }
}

TEST(RedactionChain, KeepsTheTimeLevelAndLoggerOfAFilteredLine)
{
    const auto chain = Utils::Logger::makeRedactionChain();
    spdlog::memory_buf_t buffer;
    chain->format(record("source code here", spdlog::level::warn), buffer);
    const std::string line(buffer.data(), buffer.size());
    EXPECT_NE(line.find("[app] [warning] [filtered out]\n"), std::string::npos) << line;
    EXPECT_EQ(line.front(), '[');
}

using Ring = Utils::Logger::Sinks::RingBufferSink<std::mutex>;

void writeLines(Ring& ring, int count)
{
    for (int index = 1; index <= count; ++index) {
        const std::string text = "line " + std::to_string(index);
        ring.log(record(text));
    }
}

TEST(RingBufferSink, KeepsTheLast200EntriesAndCountsTheDropped)
{
    Ring ring;
    ring.set_pattern("%v");
    writeLines(ring, 200);
    EXPECT_EQ(ring.overrunCount(), 0u);
    EXPECT_EQ(ring.snapshot(1 << 20).rfind("line 1\n\n", 0), 0u);
    writeLines(ring, 1);
    EXPECT_EQ(ring.overrunCount(), 1u);
    EXPECT_EQ(ring.snapshot(1 << 20).rfind("line 2\n\n", 0), 0u) << "the first entry was dropped";
}

TEST(RingBufferSink, SnapshotTakesTheNewestEntriesThatFitOldestFirst)
{
    Ring ring;
    ring.set_pattern("%v");
    EXPECT_EQ(ring.snapshot(100), "");
    writeLines(ring, 3); // entries "line N\n\n", 8 bytes each
    EXPECT_EQ(ring.snapshot(0), "");
    EXPECT_EQ(ring.snapshot(7), "");
    EXPECT_EQ(ring.snapshot(8), "line 3\n\n");
    EXPECT_EQ(ring.snapshot(23), "line 2\n\nline 3\n\n");
    EXPECT_EQ(ring.snapshot(1000), "line 1\n\nline 2\n\nline 3\n\n");
}

TEST(RotatingSinkConfig, DefaultsSavedValuesAndRemoval)
{
    SettingsFolder settings;
    using Utils::Logger::RotatingSinkConfig;
    EXPECT_EQ(Utils::Logger::loadRotatingSinkConfigFromSettings(), (RotatingSinkConfig{10, 10}));
    Utils::Logger::saveRotatingSinkConfigToSettings(RotatingSinkConfig{3, 4});
    EXPECT_EQ(Utils::Logger::loadRotatingSinkConfigFromSettings(), (RotatingSinkConfig{3, 4}));
    settings.set(QStringLiteral("rotating_logger_sink_config/maxLogFiles"), QStringLiteral("many"));
    EXPECT_EQ(Utils::Logger::loadRotatingSinkConfigFromSettings(), (RotatingSinkConfig{3, 10}));
    Utils::Logger::saveRotatingSinkConfigToSettings(std::nullopt);
    EXPECT_FALSE(QSettings().childGroups().contains(QStringLiteral("rotating_logger_sink_config")));
    EXPECT_EQ(Utils::Logger::loadRotatingSinkConfigFromSettings(), (RotatingSinkConfig{10, 10}));
}

TEST(RotatingSink, RemovesRotatedFilesBeyondTheCountUpToTheFirstGap)
{
    SettingsFolder settings;
    QTemporaryDir logs;
    const auto touch = [&logs](const QString& name) {
        QFile file(logs.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    for (int index = 1; index <= 10; ++index) {
        if (index != 8) {
            touch(QStringLiteral("log.%1.txt").arg(index));
        }
    }
    const auto sink = Utils::Logger::makeRotatingSink(QDir(logs.path()), {10, 3});
    for (int index = 1; index <= 10; ++index) {
        const bool shouldExist = index <= 3 || index >= 9;
        EXPECT_EQ(QFile::exists(logs.filePath(QStringLiteral("log.%1.txt").arg(index))), shouldExist && index != 8) << index;
    }
    EXPECT_TRUE(QFile::exists(logs.filePath(QStringLiteral("log.txt"))));
}

// The service log, its sink lists and the default level are process-wide: each case starts from
// and leaves behind the state of a process that has not set its log up yet.
class ServiceLog : public ::testing::Test {
protected:
    void SetUp() override { Utils::Detail::resetServiceLogForTests(); }
    void TearDown() override { Utils::Detail::resetServiceLogForTests(); }
};

using LoggerLevel = ServiceLog;

TEST_F(LoggerLevel, StoredLevelIsClampedAndTextGivesTrace)
{
    SettingsFolder settings;
    const std::pair<QVariant, int> cases[] = {
        {QVariant(), 2}, {9, 6}, {-1, 0}, {QStringLiteral("verbose"), 0}, {3, 3},
    };
    for (const auto& [stored, expected] : cases) {
        if (stored.isValid()) {
            settings.set(QStringLiteral("debug/appLogLevel"), stored);
        }
        EXPECT_EQ(Utils::defaultLoggerLevel(), expected) << stored.toString().toStdString();
    }
}

std::string readFile(const QString& path)
{
    std::ifstream file(path.toStdString());
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST_F(ServiceLog, RoutesQtMessagesIntoTheRedactedLogFile)
{
    SettingsFolder settings;
    QTemporaryDir logs;
    Utils::initLogger(QDir(logs.path()));
    qInfo() << "ServiceLog info token=abc";
    qWarning() << "ServiceLog warning";
    qCritical() << "ServiceLog critical";
    Utils::flushLogs();

    const std::string content = readFile(logs.filePath(QStringLiteral("log.txt")));
    EXPECT_NE(content.find("[app] [info] ServiceLog info token=[filtered out]"), std::string::npos) << content;
    EXPECT_NE(content.find("[app] [warning] ServiceLog warning"), std::string::npos);
    EXPECT_NE(content.find("[app] [error] ServiceLog critical"), std::string::npos);
    EXPECT_EQ(content.find("abc"), std::string::npos);

    const auto recent = Utils::mostRecentLogEntries(1 << 20);
    EXPECT_NE(recent.find("ServiceLog critical\n\n"), std::string::npos);
    EXPECT_EQ(recent.find("abc"), std::string::npos);

    const auto files = Utils::mostRecentLogFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].filename(), "log.1.txt");
    EXPECT_EQ(Utils::getWrittenLogFiles().size(), 1u) << "log.1.txt does not exist";
}

TEST_F(ServiceLog, DisabledFilterWritesLinesUnchanged)
{
    SettingsFolder settings;
    settings.set(QStringLiteral("debug/disableLogFilter"), true);
    QTemporaryDir logs;
    Utils::initLogger(QDir(logs.path()));
    qWarning() << "ServiceLog token=abc";
    const std::string content = readFile(logs.filePath(QStringLiteral("log.txt")));
    EXPECT_NE(content.find("token=abc"), std::string::npos) << content;
}

TEST_F(ServiceLog, SecondInitialisationIsReportedAndReplacesTheLogger)
{
    SettingsFolder settings;
    QTemporaryDir logs;
    Utils::initLogger(QDir(logs.path()));
    const auto first = Utils::getLogger();
    {
        MessageCapture messages;
        Utils::initLogger(QDir(logs.path()));
        EXPECT_TRUE(messages.hasCritical(QStringLiteral("!logger")));
    }
    EXPECT_NE(Utils::getLogger(), first);
}

} // namespace

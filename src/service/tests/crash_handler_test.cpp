#include <QString>

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <string>
#include <vector>

#include "message_capture.h"
#include "settings_folder.h"
#include "utils/crash_handler.h"

namespace {

struct VersionCase {
    const char* text;
    std::uint32_t code;
    bool reportsFailure;
};

TEST(CrashHandlerVersionCode, CombinesMajorMinorAndBuild)
{
    const VersionCase cases[] = {
        {"1.2.3.4", 10200004, false},
        // The major part is reduced modulo 100 first; the patch part is never used.
        {"131.2.9.250", 310200250, false},
        {"26.33.0.79349", 263379349, false},
        {"1.2.3.123456", 10223456, false},
        // A part that is no number counts as 0 and is reported; the patch part is not looked at.
        {"1.x.3.4", 10000004, true},
        {"1.2.beta.4", 10200004, false},
        {"1.2.3.rc1", 10200000, true},
        {"", 0, true},
    };
    for (const auto& [text, code, reportsFailure] : cases) {
        MessageCapture messages;
        EXPECT_EQ(Utils::getVersionCode(QString::fromLatin1(text)), code) << text;
        EXPECT_EQ(messages.has(QtCriticalMsg, QStringLiteral("getVersionCode")), reportsFailure) << text;
    }
}

struct SdkLineCase {
    const char* line;
    QtMsgType type;
    const char* written;
};

TEST(CrashHandlerSdkLog, LinesGoToQtLoggingByTheirSecondBracketedField)
{
    const SdkLineCase cases[] = {
        {"[12:00][trace] t", QtDebugMsg, "[pellix] [12:00][trace] t"},
        {"[12:00][debug] d", QtDebugMsg, "[pellix] [12:00][debug] d"},
        {"[12:00][info] i", QtInfoMsg, "[pellix] [12:00][info] i"},
        {"[12:00][warning] w", QtWarningMsg, "[pellix] [12:00][warning] w"},
        {"[12:00][error] e", QtCriticalMsg, "[pellix] [12:00][error] e"},
        {"[12:00][fatal] f", QtCriticalMsg, "[pellix] [12:00][fatal] f"},
        // Exact and case-sensitive; the first field is not the severity.
        {"[12:00][Warning] w", QtWarningMsg, "[pellix(severity unknown)]:  [12:00][Warning] w"},
        {"[error] only one", QtWarningMsg, "[pellix(severity unknown)]:  [error] only one"},
        {"no brackets", QtWarningMsg, "[pellix(severity unknown)]:  no brackets"},
        {"[a][error", QtWarningMsg, "[pellix(severity unknown)]:  [a][error"},
    };
    for (const auto& [line, type, written] : cases) {
        MessageCapture messages;
        Utils::Detail::writeSdkLogLine(line);
        EXPECT_EQ(messages.all(type), QStringList{QString::fromLatin1(written)}) << line;
    }
}

// A sink over a recording writer, behind a logger of its own.
class PellixSinkTest : public ::testing::Test {
protected:
    void makeSink()
    {
        sink = std::make_shared<Utils::PellixLogSink>([this](const char* line) {
            lines.emplace_back(line);
            if (echo) {
                // The SDK logs from inside its log call, as it does on a full disk.
                Utils::Detail::writeSdkLogLine("[12:00][error] cannot write the live log");
            }
        });
        logger = std::make_shared<spdlog::logger>("test", sink);
        logger->set_level(spdlog::level::trace);
    }

    SettingsFolder settings;
    std::vector<std::string> lines;
    bool echo = false;
    std::shared_ptr<Utils::PellixLogSink> sink;
    std::shared_ptr<spdlog::logger> logger;
};

TEST_F(PellixSinkTest, CopiesNothingBeforeSetUpAndRedactedLinesAfter)
{
    // The copy leaves the machine: redacted even when the service log is not.
    SettingsFolder::set(QStringLiteral("debug/disableLogFilter"), true);
    makeSink();
    logger->info("early token=abc");
    EXPECT_TRUE(lines.empty());

    EXPECT_FALSE(sink->enable());
    EXPECT_TRUE(sink->enable());
    logger->info("late token=abc");
    logger->set_pattern("%v");
    logger->info("patterned secret=xyz");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("late token=[filtered out]"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].back(), '\n');
    EXPECT_EQ(lines[0].find("abc"), std::string::npos);
    EXPECT_NE(lines[1].find("patterned secret=[filtered out]\n"), std::string::npos) << lines[1];
}

std::shared_ptr<spdlog::logger> g_routedLogger;

// Qt messages into the logger, as the service log routes them.
void routeToLogger(QtMsgType, const QMessageLogContext&, const QString& message) { g_routedLogger->warn(message.toStdString()); }

TEST_F(PellixSinkTest, WhatTheSdkSaysIsNotCopiedBack)
{
    makeSink();
    sink->enable();
    echo = true;
    g_routedLogger = logger;
    const QtMessageHandler previous = qInstallMessageHandler(&routeToLogger);
    // The SDK's line comes back through Qt logging into the same logger: copied to the SDK again,
    // it would never end.
    logger->info("one");
    qInstallMessageHandler(previous);
    g_routedLogger.reset();
    EXPECT_EQ(lines.size(), 1u);

    {
        const Utils::PellixLogSink::SdkLineScope scope;
        logger->info("said by the SDK");
    }
    logger->info("two");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("two"), std::string::npos);
}

} // namespace

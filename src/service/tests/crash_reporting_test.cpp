#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "controller_fakes.h"
#include "diagnostics/diagnostics_support.h"
#include "pellix/pellix.h"
#include "report_stand_in.h"
#include "settings_folder.h"
#include "utils/crash_handler.h"
#include "utils/logging.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace ControllerFakes;

void initCrashHandler(const fs::path& workingFolder)
{
    Utils::CrashHandler::instance().init(workingFolder, "test-token", "ZIRED", "device-1", "26.33.0.79349", "release", "Debian",
                                         263379349, false, &Utils::Detail::writeSdkLogLine);
}

// The SDK cannot set itself up and says so from inside every log call; the lines come back
// through the service log while the calling threads are still copying into the SDK.
TEST(CrashReporting, UnwritableWorkingFolderLetsEveryThreadFinishLogging)
{
    SettingsFolder settings;
    QTemporaryDir folder;
    std::ofstream(QDir(folder.path()).filePath(QStringLiteral("blocked")).toStdString()) << "a file, not a folder";
    Utils::initLogger(QDir(folder.path()), Utils::CrashHandler::instance().logSink());
    initCrashHandler(fs::path(folder.path().toStdString()) / "blocked" / "pellix");

    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::atomic<int> finished = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([thread, &finished] {
            for (int line = 0; line < kLines; ++line) {
                qWarning().nospace() << "thread " << thread << " line " << line;
            }
            ++finished;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finished < kThreads && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (finished < kThreads) {
        ADD_FAILURE() << "logging threads are stuck: " << finished << " of " << kThreads << " finished";
        std::_Exit(1);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    Utils::flushLogs();
    QFile log(QDir(folder.path()).filePath(QStringLiteral("log.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(written.contains(QStringLiteral("thread 3 line 199")));
    // What the SDK said from inside its log call reached the service log.
    EXPECT_TRUE(written.contains(QStringLiteral("[pellix] "))) << written.left(2000).toStdString();
}

// A diagnostics report asked for by the messenger, composed from the service's log files and
// uploaded by the SDK to the stand-in of the reporting service.
class CrashReportingStandInTest : public ControllerTest {};

TEST_F(CrashReportingStandInTest, DiagnosticsReportCarriesTagPropertiesAndLogFiles)
{
    const std::string caFile = (fs::path(folder.path().toStdString()) / "ca.pem").string();
    ReportStandIn standIn({"--ca-out", caFile});
    ASSERT_TRUE(standIn.started());
    ASSERT_TRUE(standIn.script({{"kind", "json"}, {"path", "/api/sample/initUpload"}, {"body", {{"uploadToken", "up-1"}}}}));

    const fs::path root(folder.path().toStdString());
    fs::create_directories(root / "logs");
    std::ofstream(root / "logs" / "log.txt") << "current\n";
    std::ofstream(root / "logs" / "log.1.txt") << "older\n";
    pellix_set_api_endpoint(("https://127.0.0.1:" + std::to_string(standIn.reportPort())).c_str());
    pellix_set_ssl_cainfo(caFile.c_str(), nullptr);
    initCrashHandler(root / "pellix");

    fakes->diagnosticsComposerFactory = [root](const DesktopAppModels::PathManager&) {
        return Common::DiagnosticsSupport::makeDiagnosticsReportComposer(Utils::CrashHandler::instance(), root / "reports",
                                                                         root / "logs");
    };
    run({"--rpc-plaintext"}, [&] {
        fakes->ipc->journalDiagnosticsResults();
        fakes->sdk->activeCall = QStringLiteral("call-9");
        Q_EMIT fakes->ipc->gotSendDiagnosticsReport(QStringLiteral("r1"), 5, std::nullopt);
        QElapsedTimer timer;
        timer.start();
        while (entriesStartingWith(journal, "notifyDiagnosticsReportResult(").empty() && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        finish();
    });
    EXPECT_EQ(entriesStartingWith(journal, "notifyDiagnosticsReportResult("),
              Journal{"notifyDiagnosticsReportResult(r1,0,Diagnostic report sent successfully)"});

    const auto initUpload = standIn.waitForEntry("/api/sample/initUpload");
    ASSERT_TRUE(initUpload);
    const json::object& sample = initUpload->at("json").as_object();
    EXPECT_EQ(sample.at("tag"), "diagnostic_report");
    EXPECT_EQ(sample.at("properties").at("report_reason"), "too_quiet_sound");
    EXPECT_EQ(sample.at("properties").at("call_id"), "call-9");

    const auto upload = standIn.waitForEntry("/api/sample/upload");
    ASSERT_TRUE(upload);
    const json::object* file = ReportStandIn::part(*upload, "file");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->contains("zipEntries")) << json::serialize(*file);
    std::vector<std::string> entries;
    for (const json::value& name : file->at("zipEntries").as_array()) {
        entries.emplace_back(name.as_string());
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"files/logs/log.1.txt", "files/logs/log.txt"}));
}

} // namespace

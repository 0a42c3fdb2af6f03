#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "controller_fakes.h"
#include "diagnostics/diagnostics_support.h"
#include "message_capture.h"
#include "utils/crash_handler.h"

namespace {

namespace fs = std::filesystem;
using namespace ControllerFakes;
using namespace Common::DiagnosticsSupport;

struct SentReport {
    std::string tag;
    std::map<std::string, std::string> properties;
};

// Keeps what it was handed; refuses when told to.
class RecordingSender final : public diagnostics::DiagnosticsReportSender {
public:
    RecordingSender(std::mutex& mutex, std::vector<SentReport>& sent, bool refuse)
        : m_mutex(mutex)
        , m_sent(sent)
        , m_refuse(refuse)
    {
    }
    bool sendReport(const char* tag, fs::path, const std::map<std::string, std::string>& properties) override
    {
        std::lock_guard lock(m_mutex);
        m_sent.push_back(SentReport{tag, properties});
        return !m_refuse;
    }

private:
    std::mutex& m_mutex;
    std::vector<SentReport>& m_sent;
    bool m_refuse;
};

enum class LogsBehaviour { Files, Throw, Block };

// The registered "logs" collector: one file, an exception, or one file once released.
class ScriptedCollector final : public diagnostics::DiagnosticsFileCollector {
public:
    ScriptedCollector(fs::path file, LogsBehaviour behaviour, std::shared_future<void> release)
        : m_file(std::move(file))
        , m_behaviour(behaviour)
        , m_release(std::move(release))
    {
    }
    std::vector<Item> collectFiles() override
    {
        if (m_behaviour == LogsBehaviour::Throw) {
            throw std::runtime_error("the log folder went away");
        }
        if (m_behaviour == LogsBehaviour::Block) {
            m_release.wait();
        }
        return {Item{m_file, 1}};
    }

private:
    fs::path m_file;
    LogsBehaviour m_behaviour;
    std::shared_future<void> m_release;
};

enum class SenderKind { Recording, Refusing, CrashHandler };

class DiagnosticsRequestTest : public ControllerTest {
protected:
    DiagnosticsRequestTest()
    {
        m_logFile = fs::path(folder.path().toStdString()) / "service-log.txt";
        std::ofstream(m_logFile) << "a line\n";
        fakes->diagnosticsComposerFactory = [this](const DesktopAppModels::PathManager&) {
            std::unique_ptr<diagnostics::DiagnosticsReportSender> sender;
            if (senderKind == SenderKind::CrashHandler) {
                // The reporting SDK is not set up in this process: it stores no sample.
                sender = std::make_unique<CrashHandlerReportSender>(Utils::CrashHandler::instance());
            } else {
                sender = std::make_unique<RecordingSender>(m_mutex, m_sent, senderKind == SenderKind::Refusing);
            }
            auto composer = std::make_unique<diagnostics::DiagnosticsReportComposer>(
                std::make_unique<ZipArchiver>(), std::move(sender), fs::path(folder.path().toStdString()) / "reports",
                kReportSizeLimit);
            auto adapter = std::make_unique<DiagnosticsReportComposerAdapter>(std::move(composer));
            adapter->addFileCollector("logs",
                                      std::make_unique<ScriptedCollector>(m_logFile, logs, m_release.get_future().share()));
            return adapter;
        };
    }

    // Runs the controller; `requests` runs in its loop, then the results are awaited.
    void runWith(std::size_t results, const std::function<void()>& requests)
    {
        run({"--rpc-plaintext"}, [&] {
            fakes->ipc->journalDiagnosticsResults();
            requests();
            deliverQueued();
            waitForResults(results);
            finish();
        });
    }

    void waitForResults(std::size_t count)
    {
        QElapsedTimer timer;
        timer.start();
        while (resultsIn().size() < count && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // Anything beyond the expected answers would arrive now.
        const qint64 settle = timer.elapsed() + 300;
        while (timer.elapsed() < settle) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }

    Journal resultsIn() const { return entriesStartingWith(journal, "notifyDiagnosticsReportResult("); }

    std::vector<SentReport> sent()
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

    void release() { m_release.set_value(); }

    SenderKind senderKind = SenderKind::Recording;
    LogsBehaviour logs = LogsBehaviour::Files;

private:
    fs::path m_logFile;
    std::promise<void> m_release;
    std::mutex m_mutex;
    std::vector<SentReport> m_sent;
};

struct RequestCase {
    const char* name;
    bool withSdk;
    SenderKind sender;
    LogsBehaviour logs;
    std::optional<SDK::CollectorSpecs> specs;
    const char* result;
};

class DiagnosticsRequestCaseTest : public DiagnosticsRequestTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(DiagnosticsRequestCaseTest, IsAnsweredExactlyOnce)
{
    const RequestCase& param = GetParam();
    fakes->withCallsSdk = param.withSdk;
    senderKind = param.sender;
    logs = param.logs;
    runWith(1, [&] { Q_EMIT fakes->ipc->gotSendDiagnosticsReport(QStringLiteral("r1"), 2, param.specs); });
    EXPECT_EQ(resultsIn(), Journal{std::string("notifyDiagnosticsReportResult(r1,") + param.result + ")"});
}

INSTANTIATE_TEST_SUITE_P(Cases, DiagnosticsRequestCaseTest,
                         ::testing::Values(RequestCase{"sent", true, SenderKind::Recording, LogsBehaviour::Files, std::nullopt,
                                                       "0,Diagnostic report sent successfully"},
                                           RequestCase{"no_sdk", false, SenderKind::Recording, LogsBehaviour::Files, std::nullopt,
                                                       "4,SDK not initialized"},
                                           RequestCase{"unknown_spec", true, SenderKind::Recording, LogsBehaviour::Files,
                                                       SDK::CollectorSpecs{SDK::UnknownCollectorSpec{}},
                                                       "6,Unknown file collector spec"},
                                           RequestCase{"bad_pattern", true, SenderKind::Recording, LogsBehaviour::Files,
                                                       SDK::CollectorSpecs{SDK::RegexCollectorSpec{"x", "/tmp", "log("}},
                                                       "5,Failed to create collector: Invalid argument"},
                                           RequestCase{"throwing_collector", true, SenderKind::Recording, LogsBehaviour::Throw,
                                                       std::nullopt, "4,Failed to compose report"},
                                           RequestCase{"refused_sample", true, SenderKind::Refusing, LogsBehaviour::Files,
                                                       std::nullopt, "4,Failed to compose report"},
                                           RequestCase{"sdk_stores_nothing", true, SenderKind::CrashHandler, LogsBehaviour::Files,
                                                       std::nullopt, "4,Failed to compose report"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiagnosticsRequestTest, ASecondRequestWhileComposingIsAnsweredAtOnceWithItsOwnId)
{
    logs = LogsBehaviour::Block;
    runWith(2, [&] {
        Q_EMIT fakes->ipc->gotSendDiagnosticsReport(QStringLiteral("first"), 1, std::nullopt);
        deliverQueued();
        Q_EMIT fakes->ipc->gotSendDiagnosticsReport(QStringLiteral("second"), 1, std::nullopt);
        deliverQueued();
        // The call window's request is dropped the same way, with no answer anywhere.
        fakes->callWindowReport(QStringLiteral("debug panel"));
        QCoreApplication::processEvents();
        release();
    });
    EXPECT_EQ(resultsIn(),
              (Journal{"notifyDiagnosticsReportResult(second,1,Diagnostics report generation already in progress)",
                       "notifyDiagnosticsReportResult(first,0,Diagnostic report sent successfully)"}));
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(DiagnosticsRequestTest, PropertiesNameTheReasonAndTheActiveCall)
{
    runWith(2, [&] {
        fakes->sdk->activeCall = QStringLiteral("call-7");
        Q_EMIT fakes->ipc->gotSendDiagnosticsReport(QStringLiteral("r1"), 3, std::nullopt);
        deliverQueued();
        waitForResults(1);
        fakes->sdk->activeCall.clear();
        Q_EMIT fakes->ipc->gotSendDiagnosticsReport(QStringLiteral("r2"), 12, std::nullopt);
    });
    const std::vector<SentReport> reports = sent();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].tag, "diagnostic_report");
    EXPECT_EQ(reports[0].properties,
              (std::map<std::string, std::string>{{"call_id", "call-7"}, {"report_reason", "poor_video_quality"}}));
    EXPECT_EQ(reports[1].properties, (std::map<std::string, std::string>{{"report_reason", "unknown"}}));
}

} // namespace

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <fmt/format.h>

#include <atomic>

#include "diagnostics/diagnostics_log.h"
#include "diagnostics/diagnostics_support.h"
#include "foundation/check_exception.h"
#include "utils/crash_handler.h"

namespace Common::DiagnosticsSupport {

CrashHandlerReportSender::CrashHandlerReportSender(Utils::CrashHandler& handler)
    : m_handler(handler)
{
}

bool CrashHandlerReportSender::sendReport(const char* tag, std::filesystem::path archive,
                                          const std::map<std::string, std::string>& properties)
{
    return m_handler.sendReport(tag, archive, properties);
}

DiagnosticsReportComposerAdapter::DiagnosticsReportComposerAdapter(
    std::unique_ptr<diagnostics::DiagnosticsReportComposer> composer)
    : m_composer(std::move(composer))
{
}

DiagnosticsReportComposerAdapter::~DiagnosticsReportComposerAdapter() { waitForFinished(); }

std::optional<diagnostics::CollectorId>
DiagnosticsReportComposerAdapter::addFileCollector(const std::string& name,
                                                   std::unique_ptr<diagnostics::DiagnosticsFileCollector> collector)
{
    return m_composer->addFileCollector(name, std::move(collector));
}

void DiagnosticsReportComposerAdapter::composeReport(std::string tag, const std::map<std::string, std::string>& properties,
                                                     std::optional<CollectorSpecs> collectorSpecs, ReportCallback callback)
{
    if (!m_current.isFinished()) {
        logWarning("DiagnosticsReportComposerAdapter::composeReport(): diagnostics report generation already in progress, "
                   "ignoring request");
        callback(DiagnosticsReportError::AlreadyInProgress, QStringLiteral("Diagnostics report generation already in progress"));
        return;
    }
    logInfo(fmt::format("DiagnosticsReportComposerAdapter::composeReport(): starting diagnostics report generation for tag: {}",
                        tag));
    m_current = QtConcurrent::run(
        QThreadPool::globalInstance(),
        [this, tag = std::move(tag), properties, collectorSpecs = std::move(collectorSpecs), callback = std::move(callback)] {
            // The requester waits for exactly one answer, also when the composition throws.
            std::atomic<bool> answered = false;
            const ReportCallback answer = [&answered, &callback](DiagnosticsReportError value, QString message) {
                answered = true;
                callback(value, std::move(message));
            };
            try {
                compose(tag, properties, collectorSpecs, answer);
            } catch (...) {
                logError(fmt::format("DiagnosticsReportComposerAdapter::composeReport(): compose report failed for tag: {}: {}",
                                     tag, Utilities::GetCurrentExceptionInfo()));
                if (!answered) {
                    try {
                        callback(DiagnosticsReportError::Failed, QStringLiteral("Failed to compose report"));
                    } catch (...) {
                        logError("DiagnosticsReportComposerAdapter: the result callback failed: " +
                                 Utilities::GetCurrentExceptionInfo());
                    }
                }
            }
        });
}

void DiagnosticsReportComposerAdapter::waitForFinished() { m_current.waitForFinished(); }

void DiagnosticsReportComposerAdapter::compose(const std::string& tag, const std::map<std::string, std::string>& properties,
                                               const std::optional<CollectorSpecs>& collectorSpecs,
                                               const ReportCallback& callback)
{
    std::map<std::string, std::unique_ptr<diagnostics::DiagnosticsFileCollector>> additional;
    if (collectorSpecs) {
        for (const CollectorSpec& spec : *collectorSpecs) {
            const auto* regexSpec = std::get_if<SDK::RegexCollectorSpec>(&spec);
            if (!regexSpec) {
                logError("DiagnosticsReportComposerAdapter: expected known collector spec");
                continue;
            }
            std::error_code error;
            auto collector = CollectorFactory::createCollector(spec, error);
            if (!collector) {
                logError(fmt::format("DiagnosticsReportComposerAdapter: Failed to create collector: {}", error.message()));
                callback(DiagnosticsReportError::CollectorCreationFailed,
                         QStringLiteral("Failed to create collector: ") + QString::fromStdString(error.message()));
                return;
            }
            additional[regexSpec->name] = std::move(collector);
            logInfo(fmt::format("DiagnosticsReportComposerAdapter: Prepared additional collector '{}'", regexSpec->name));
        }
    }
    if (m_composer->composeReport(tag, properties, std::move(additional))) {
        logInfo(fmt::format(
            "DiagnosticsReportComposerAdapter::composeReport(): diagnostics report generation completed for tag: {}", tag));
        callback(DiagnosticsReportError::Sent, QStringLiteral("Diagnostic report sent successfully"));
        return;
    }
    logWarning(fmt::format("DiagnosticsReportComposerAdapter::composeReport(): compose report failed for tag: {}", tag));
    callback(DiagnosticsReportError::Failed, QStringLiteral("Failed to compose report"));
}

std::unique_ptr<DiagnosticsReportComposerAdapter> makeDiagnosticsReportComposer(Utils::CrashHandler& handler,
                                                                                const std::filesystem::path& reportFolder,
                                                                                const std::filesystem::path& logsFolder)
{
    auto composer = std::make_unique<diagnostics::DiagnosticsReportComposer>(
        std::make_unique<ZipArchiver>(), std::make_unique<CrashHandlerReportSender>(handler), reportFolder, kReportSizeLimit);
    auto adapter = std::make_unique<DiagnosticsReportComposerAdapter>(std::move(composer));
    adapter->addFileCollector("logs", std::make_unique<LogFileCollector>(logsFolder));
    return adapter;
}

} // namespace Common::DiagnosticsSupport

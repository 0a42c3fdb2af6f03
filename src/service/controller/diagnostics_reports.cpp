#include <QDebug>

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "controller/app_controller.h"
#include "platform/logger.h"

namespace Controllers {

namespace {

using Common::DiagnosticsSupport::CollectorSpecs;
using Common::DiagnosticsSupport::DiagnosticsReportError;
using Common::DiagnosticsSupport::ReportCallback;

const std::array<const char*, 10> kReportReasons = {
    "unknown",         "participants_inaudible", "participants_invisible", "poor_video_quality", "poor_audio_quality",
    "too_quiet_sound", "audio_out_of_sync",      "camera_mic_failed",      "video_freezing",     "other",
};

const char* reportReason(unsigned int reportType)
{
    return reportType < kReportReasons.size() ? kReportReasons[reportType] : kReportReasons[0];
}

// The log files of the messenger-side components, built afresh for every request.
SDK::RegexCollectorSpec componentLogsSpec()
{
    return SDK::RegexCollectorSpec{"orvane_sdk_logs", Logger::getLogsPath().native(), R"(log_\d+_\[.*\]\.txt)"};
}

} // namespace

void AppController::connectIpcServerToDiagnostics()
{
    connect(
        m_ipcServerAdapter.get(), &IpcServerAdapter::gotSendDiagnosticsReport, this,
        [this](SDK::ApiReqId reqId, uint reportType, std::optional<SDK::CollectorSpecs> additionalFileCollectors) {
            CollectorSpecs specs = additionalFileCollectors.value_or(CollectorSpecs{});
            specs.emplace_back(componentLogsSpec());
            apiSendDiagnosticsReport(std::move(reqId), reportType, std::move(specs));
        },
        Qt::QueuedConnection);
}

void AppController::apiSendDiagnosticsReport(QString reqId, unsigned int reportType, std::optional<CollectorSpecs> collectorSpecs)
{
    // Called on a pool thread as well: it reads nothing of the controller, and the adapter may be
    // gone by then.
    std::weak_ptr<IpcServerAdapter> adapter = m_ipcServerAdapter;
    auto callback = [adapter, reqId](DiagnosticsReportError value, QString message) {
        const auto number = static_cast<std::int32_t>(value);
        if (const auto ipc = adapter.lock()) {
            Q_EMIT ipc->notifyDiagnosticsReportResult(reqId, static_cast<SDK::DiagnosticsReportError>(number < 7 ? number : 4),
                                                      std::move(message));
        }
    };
    composeDiagnosticsReport(std::move(collectorSpecs), std::move(callback), reportType < 10 ? reportType : 0);
}

void AppController::sendDiagnosticsReportFromCallWindow(const QString&)
{
    composeDiagnosticsReport(
        CollectorSpecs{componentLogsSpec()}, [](DiagnosticsReportError, QString) {}, 0);
}

void AppController::composeDiagnosticsReport(std::optional<CollectorSpecs> collectorSpecs, ReportCallback callback,
                                             unsigned int reportType)
{
    if (!m_callsSDK) {
        qWarning() << "AppController::composeDiagnosticsReport(): diagnostics report generation cannot be done without SDK";
        callback(DiagnosticsReportError::Failed, QStringLiteral("SDK not initialized"));
        return;
    }
    if (collectorSpecs && std::any_of(collectorSpecs->begin(), collectorSpecs->end(), [](const auto& spec) {
            return std::holds_alternative<SDK::UnknownCollectorSpec>(spec);
        })) {
        qWarning() << "AppController::composeDiagnosticsReport(): received unknown collector specs";
        callback(DiagnosticsReportError::UnknownCollectorSpec, QStringLiteral("Unknown file collector spec"));
        return;
    }
    if (!m_diagnosticsReportComposer) {
        qWarning() << "AppController::composeDiagnosticsReport(): the program has no diagnostics reports";
        callback(DiagnosticsReportError::Failed, QStringLiteral("Failed to compose report"));
        return;
    }
    std::map<std::string, std::string> properties;
    const SDK::CallId callId = m_callsSDK->activeCallId();
    if (!callId.isEmpty()) {
        properties["call_id"] = callId.toStdString();
    }
    properties["report_reason"] = reportReason(reportType);
    m_diagnosticsReportComposer->composeReport("diagnostic_report", properties, std::move(collectorSpecs), std::move(callback));
}

} // namespace Controllers

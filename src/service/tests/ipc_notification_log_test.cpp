// What the forwarding of each notification writes into the service log.
#include "ipc/ipc_server_adapter_impl.h"
#include "ipc_test_support.h"
#include "message_capture.h"

namespace {

struct ForwardCase {
    const char* name;
    std::function<void(IpcServerAdapter&)> emit;
    QtMsgType type;
    const char* line; // null: nothing is logged
};

class NotificationLogTest : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(NotificationLogTest, WritesItsLine)
{
    // A server that is never started takes notifications all the same.
    IpcServerAdapterImpl adapter(0, false, true, std::nullopt);
    MessageCapture messages;
    GetParam().emit(adapter);
    QStringList lines;
    for (const QString& line : messages.all(GetParam().type)) {
        if (!line.startsWith(QStringLiteral("[ipc]"))) {
            lines << line;
        }
    }
    if (!GetParam().line) {
        EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        return;
    }
    EXPECT_EQ(lines.join('\n').toStdString(), GetParam().line);
}

const QString call = QStringLiteral("c1");
const QString req = QStringLiteral("r1");

INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationLogTest,
    ::testing::Values(
        ForwardCase{"healthy", [](auto& a) { Q_EMIT a.notifyHealthy(false); }, QtInfoMsg,
                    "Notify IPC server that app. is NOT healthy"},
        ForwardCase{"internal_params", [](auto& a) { Q_EMIT a.notifyInternalParams(std::string("{\"secret\":1}")); }, QtInfoMsg,
                    "Notify IPC server with the app. internal params"},
        ForwardCase{"internal_params_answer",
                    [](auto& a) { Q_EMIT a.notifyInternalParams(uint64_t{4}, int64_t{200}, std::nullopt); }, QtInfoMsg,
                    "Notify IPC server with the app. internal params for actionId = 4 with result = 200"},
        ForwardCase{"login", [](auto& a) { Q_EMIT a.notifyUserLoggedIn(std::nullopt, QStringLiteral("42")); }, QtInfoMsg,
                    "Notify IPC server about user login: 42, caused by reqId = <unknown>"},
        ForwardCase{"call_failed", [](auto& a) { Q_EMIT a.notifyCallFailed(QString(), -2); }, QtInfoMsg,
                    "Notify IPC server about call failure with errorCode = -2, caused by reqId = "},
        ForwardCase{"call_started_unknown_state",
                    [](auto& a) { Q_EMIT a.notifyCallStarted(req, call, static_cast<SDK::CallState>(7)); }, QtInfoMsg,
                    "Notify IPC server about call start: callId = c1, caused by reqId = r1, in state = "},
        ForwardCase{"session_state", [](auto& a) { Q_EMIT a.notifyCallSessionState(req, call, SDK::CallState::MAIN_CALL); },
                    QtInfoMsg,
                    "Notify IPC server about call session state change to MAIN_CALL, callId = c1, caused by reqId = r1"},
        ForwardCase{"tile_grid_only",
                    [](auto& a) {
                        Q_EMIT a.notifyCallTileGroupChanged(call, {std::nullopt, SDK::TileGroup{3, 1}});
                    },
                    QtInfoMsg, "Notify IPC server that tile grid is updated for call c1, page count = 3, current page = 1"},
        ForwardCase{"tile_both",
                    [](auto& a) {
                        Q_EMIT a.notifyCallTileGroupChanged(call, {SDK::TileGroup{2, 0}, SDK::TileGroup{3, 1}});
                    },
                    QtInfoMsg,
                    "Notify IPC server that tile list is updated for call c1, page count = 2, current page = 0\n"
                    "Notify IPC server that tile grid is updated for call c1, page count = 3, current page = 1"},
        ForwardCase{"tile_none", [](auto& a) { Q_EMIT a.notifyCallTileGroupChanged(call, {}); }, QtWarningMsg,
                    "Notify IPC server with bad tile group info (denied)"},
        ForwardCase{"view_mode_unsupported",
                    [](auto& a) { Q_EMIT a.notifyCallViewModeChanged(call, static_cast<SDK::ViewMode>(3)); }, QtInfoMsg,
                    "Notify IPC server that view mode is updated for call c1, mode = 3 (UNSUPPORTED)"},
        ForwardCase{"hand", [](auto& a) { Q_EMIT a.notifyCallHandStateChanged(call, true); }, QtInfoMsg,
                    "Notify IPC server that hand state is updated for call c1, hand-up = true"},
        ForwardCase{"on_hold", [](auto& a) { Q_EMIT a.notifyCallOnHold(call, false); }, QtInfoMsg,
                    "Notify IPC server that call on hold c1, by me false"},
        ForwardCase{"media_state",
                    [](auto& a) { Q_EMIT a.notifyCallMediaState(std::nullopt, call, SDK::MediaDeviceType::CAMERA, false); },
                    QtInfoMsg,
                    "Notify IPC server that call media state is changed: c1 (caused by reqId = <unknown>), CAMERA is OFF"},
        ForwardCase{"availability",
                    [](auto& a) { Q_EMIT a.notifyCallMediaAvailability(req, call, static_cast<SDK::MediaDeviceType>(9), 10); },
                    QtInfoMsg, "Notify IPC server that call media availability is changed: c1 (caused by reqId = r1),  is 0xa"},
        ForwardCase{"ended", [](auto& a) { Q_EMIT a.notifyCallEnded(std::nullopt, call, SDK::CallTerminationSide::SERVER); },
                    QtInfoMsg, "Notify IPC server about call end: c1, caused by reqId = <unknown>, termination side = SERVER"},
        ForwardCase{
            "ended_with_postmortem",
            [](auto& a) { Q_EMIT a.notifyCallEndedWithPostmortem(req, call, SDK::CallTerminationSide::CLIENT, std::nullopt); },
            QtInfoMsg,
            "Notify IPC server about call end with a postmortem: c1, caused by reqId = r1, termination side = "
            "CLIENT, error code = N/A"},
        ForwardCase{"postmortem_unknown_action",
                    [](auto& a) {
                        Q_EMIT a.notifyCallPostmortemCompleted({req, false}, static_cast<SDK::ApiPostCallAction>(2));
                    },
                    QtInfoMsg,
                    "Notify IPC server about call postmortem completion: callKey = r1, using request ID as a key, "
                    "post-call action: "},
        ForwardCase{"postmortem_no_action",
                    [](auto& a) {
                        Q_EMIT a.notifyCallPostmortemCompleted({call, true}, std::nullopt);
                    },
                    QtInfoMsg,
                    "Notify IPC server about call postmortem completion: callKey = c1, using call ID as a key, "
                    "post-call action: N/A"},
        ForwardCase{"screen_capture", [](auto& a) { Q_EMIT a.notifyScreenCaptureState(SDK::CaptureState::READY); }, QtInfoMsg,
                    "Notify IPC server with a screen capture state update to READY"},
        ForwardCase{"display_mode_unsupported", [](auto& a) { Q_EMIT a.notifyDisplayMode(static_cast<SDK::DisplayMode>(2)); },
                    QtInfoMsg, "Notify IPC server with a display mode update to 2 (UNSUPPORTED)"},
        ForwardCase{"screencast_state", [](auto& a) { Q_EMIT a.notifyScreencastState(SDK::CaptureState::ON); }, QtInfoMsg,
                    nullptr},
        ForwardCase{"volume",
                    [](auto& a) {
                        Q_EMIT a.notifySpeakerVolume(SDK::Volume{0, 100, 55, false});
                    },
                    QtInfoMsg, "Notify IPC server with a speaker volume update: min = 0, max = 100, current = 55, mute = NO"},
        ForwardCase{"recording", [](auto& a) { Q_EMIT a.notifyStartRecording(req, call, std::nullopt); }, QtInfoMsg,
                    "Notify IPC server that it's a time to start recording of the call c1, with the record name N/A, "
                    "caused by reqId = r1"},
        ForwardCase{"fast_hangup", [](auto& a) { Q_EMIT a.notifyFastHangup(req, call, "BUSY", std::string("secret-params")); },
                    QtInfoMsg,
                    "Notify IPC server to fast hangup the call c1 with reason BUSY, internal params. size = 13, caused "
                    "by reqId = r1"},
        ForwardCase{"diagnostics_result",
                    [](auto& a) {
                        Q_EMIT a.notifyDiagnosticsReportResult(req, static_cast<SDK::DiagnosticsReportError>(9), std::nullopt);
                    },
                    QtInfoMsg, "Notify IPC server about diagnostics report result: reqId = r1, resultCode = 9, message = N/A"},
        ForwardCase{"api_result", [](auto& a) { Q_EMIT a.notifyApiResult(5, -1); }, QtInfoMsg,
                    "Notify IPC server about API action result: actionId = 5, result = -1"},
        ForwardCase{"need_token_fresh", [](auto& a) { Q_EMIT a.notifyNeedCallToken(req, QStringLiteral("42"), false); },
                    QtInfoMsg, "Notify IPC server of the need to get a call token for the account 42, caused by reqId = r1"},
        ForwardCase{"need_token_cached", [](auto& a) { Q_EMIT a.notifyNeedCallToken(req, QStringLiteral("42"), true); },
                    QtInfoMsg,
                    "Notify IPC server of the need to get a call token (possibly, cached) for the account 42, caused by "
                    "reqId = r1"},
        ForwardCase{
            "contact_list_no_filter",
            [](auto& a) { Q_EMIT a.notifyNeedContactList(req, QStringLiteral("42"), QStringLiteral("s1"), 20, std::nullopt); },
            QtInfoMsg,
            "Notify IPC server of the need to start a contact list loading session #s1, for the account 42, "
            "page size = 20, search filter: nullopt, caused by reqId = r1"},
        ForwardCase{"contact_list_filter",
                    [](auto& a) {
                        Q_EMIT a.notifyNeedContactList(req, QStringLiteral("42"), QStringLiteral("s1"), 20, QStringLiteral("bo"));
                    },
                    QtInfoMsg,
                    "Notify IPC server of the need to start a contact list loading session #s1, for the account 42, "
                    "page size = 20, search filter: std::optional(bo), caused by reqId = r1"},
        ForwardCase{"contact_page",
                    [](auto& a) { Q_EMIT a.notifyNeedContactListPage(req, QStringLiteral("s1"), 7, SDK::Direction::BACKWARD); },
                    QtInfoMsg,
                    "Notify IPC server of the need to start a contact list loading session #s1, token = 7, direction = "
                    "BACKWARD, caused by reqId = r1"},
        ForwardCase{"network_quality",
                    [](auto& a) {
                        Q_EMIT a.notifyNetworkQualityReport(req, call, {std::nullopt, SDK::LinkStatus::UP});
                    },
                    QtInfoMsg,
                    "Notify IPC server with the network quality report { N/A, UP } for the call c1, caused by reqId = r1"},
        ForwardCase{"store_session",
                    [](auto& a) {
                        Q_EMIT a.notifyStoreSession(req, QStringLiteral("42"), {"session-secret", 5});
                    },
                    QtInfoMsg, "Notify IPC server of the need to store a session info for the account 42, caused by reqId = r1"},
        ForwardCase{"parties_updated",
                    [](auto& a) { Q_EMIT a.notifyPartiesUpdated(req, call, {"1", "2", "3"}, {SDK::PartyState{1}}); }, QtInfoMsg,
                    "Notify IPC server about 3 party with 1  state(s) updated in call c1, caused by reqId = r1"},
        ForwardCase{"devices", [](auto& a) { Q_EMIT a.notifyMediaDeviceState(SDK::MediaDeviceType::SPEAKER, {}); }, QtInfoMsg,
                    "Notify IPC server with a new media device state: device type = SPEAKER, 0 device(s) found"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Session and call-control requests of the messenger.
#include <QDebug>

#include "ipc/ipc_event_handlers.h"
#include "ipc/ipc_log_texts.h"
#include "ipc/ipc_server_adapter.h"
#include "ipc/ipc_text.h"

namespace IpcEvents {

namespace {

using namespace IpcLogTexts;

using IpcText::fromLink;

QString stateOrNotAvailable(const std::optional<bool>& state) { return state ? onOff(*state) : notAvailable(); }

SDK::ApiCallKey callKey(const calls::sdk::CallKey& key) { return {fromLink(key.key), key.isCallId}; }

} // namespace

void handle(IpcServerAdapter& adapter, const calls::sdk::LoginRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    QString userId = fromLink(event.userId);
    const QString tokenNote = event.token ? QStringLiteral("YES, type %1").arg(event.token->type) : noText();
    qInfo().noquote().nospace() << "Received the login request #" << reqId << " for the account " << userId
                                << ", token provided: " << tokenNote;

    std::optional<SDK::ApiUserToken> token;
    if (event.token) {
        // Only type 1 marks a call token; every other type is a user token.
        token = SDK::ApiUserToken{fromLink(event.token->token), event.token->type == 1 ? 1 : 0};
    }
    Q_EMIT adapter.gotUserLogin(std::move(reqId), std::move(userId), std::move(token));
}

void handle(IpcServerAdapter& adapter, const calls::sdk::LogoutRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    QString userId = fromLink(event.userId);
    qInfo().noquote().nospace() << "Received the logout request #" << reqId << " for the account " << userId;
    Q_EMIT adapter.gotUserLogout(std::move(reqId), std::move(userId));
}

void handle(IpcServerAdapter& adapter, const calls::sdk::GetInternalParamsRequestEvent& event)
{
    // The application key is a secret: passed on, never logged.
    qInfo() << "Received the internal params request with ID =" << event.reqId;
    Q_EMIT adapter.gotInternalParams(event.reqId, fromLink(event.appKey), event.supportsAddParticipant, event.supportsP2PRelay,
                                     event.supportsWaitForAdmin, event.supportsHold);
}

void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeMyMediaRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    QString callId = fromLink(event.callId);
    qInfo().noquote().nospace() << "Received the change my media request #" << reqId << " for the call ID " << callId
                                << ", with micro " << onOff(event.microOn) << ", with camera " << onOff(event.cameraOn);
    Q_EMIT adapter.gotChangeMyMedia(std::move(reqId), std::move(callId), event.microOn, event.cameraOn);
}

void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeVisiblePageRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    QString callId = fromLink(event.callId);
    qInfo().noquote().nospace() << "Received the change visible page request #" << reqId << " for the call ID " << callId
                                << ", tile list page index = " << numberOrNotAvailable(event.tileListPageIdx)
                                << ", tile grid page index = " << numberOrNotAvailable(event.tileGridPageIdx);
    Q_EMIT adapter.gotChangeVisiblePage(std::move(reqId), std::move(callId), event.tileListPageIdx, event.tileGridPageIdx);
}

void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeHandStateRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    QString callId = fromLink(event.callId);
    const auto state = static_cast<unsigned>(event.handState);
    qInfo().noquote().nospace() << "Received the change hand state request #" << reqId << " for the call ID " << callId
                                << ", state = " << state;
    Q_EMIT adapter.gotChangeHandState(std::move(reqId), std::move(callId), state == 1);
}

void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeViewModeRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    QString callId = fromLink(event.callId);
    const auto mode = static_cast<std::int64_t>(event.viewMode);
    qInfo().noquote().nospace() << "Received the change view mode request #" << reqId << " for the call ID " << callId
                                << ", mode = " << viewModeText(mode);
    Q_EMIT adapter.gotChangeViewMode(std::move(reqId), std::move(callId), static_cast<SDK::ViewMode>(mode));
}

void handle(IpcServerAdapter& adapter, const calls::sdk::HoldCallRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    QString callId = fromLink(event.callId);
    qInfo().noquote().nospace() << "Received the hold call event #" << reqId << " for the call ID " << callId;
    Q_EMIT adapter.gotHoldCall(std::move(reqId), std::move(callId));
}

void handle(IpcServerAdapter& adapter, const calls::sdk::ResumeCallRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    QString callId = fromLink(event.callId);
    qInfo().noquote().nospace() << "Received the resume call event #" << reqId << " for the call ID " << callId;
    Q_EMIT adapter.gotResumeCall(std::move(reqId), std::move(callId));
}

void handle(IpcServerAdapter& adapter, const calls::sdk::EndCallRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    SDK::ApiCallKey key = callKey(event.callKey);
    qInfo().noquote().nospace() << "Received the end call request #" << reqId << " for the call key " << key.key << ", using "
                                << keyKind(key.isCallId);
    Q_EMIT adapter.gotEndCall(std::move(reqId), std::move(key));
}

void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeCallWindowRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    SDK::ApiCallKey key = callKey(event.callKey);
    const auto action = static_cast<std::int32_t>(event.action);
    qInfo().noquote().nospace() << "Received the change call window request #" << reqId << " for the call key " << key.key
                                << ", using " << keyKind(key.isCallId) << ", with action "
                                << name(static_cast<SDK::WindowAction>(action)) << " (" << (event.isCasual ? "CASUAL" : "FORMAL")
                                << ")";
    // Anything but show, minimise and full screen hides the windows.
    const auto sent = action >= 1 && action <= 3 ? static_cast<SDK::WindowAction>(action) : SDK::WindowAction::HIDE;
    Q_EMIT adapter.gotChangeCallWindow(std::move(reqId), std::move(key), sent, event.isCasual);
}

void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeMediaSettingsRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    const bool selectDeviceById = event.deviceSelectionMode != 0;
    const std::optional<std::int64_t> displayMode =
        event.displayMode ? std::optional<std::int64_t>(static_cast<std::int64_t>(*event.displayMode)) : std::nullopt;
    qInfo().noquote().nospace() << "Received the change media settings request #" << reqId << " for the call ID "
                                << orNotAvailable(event.callId) << ",\ntarget micro: " << orNotAvailable(event.targetMicro)
                                << ", target speaker: " << orNotAvailable(event.targetSpeaker)
                                << ", target display: " << orNotAvailable(event.targetDisplay)
                                << ", target camera: " << orNotAvailable(event.targetCamera) << ", selecting media device by "
                                << (selectDeviceById ? "system UID" : "name")
                                << "\nwith micro state = " << stateOrNotAvailable(event.microOn)
                                << ", with camera state = " << stateOrNotAvailable(event.cameraOn)
                                << ", with screencast state = " << stateOrNotAvailable(event.screencastOn)
                                << ", with volume level = " << numberOrNotAvailable(event.volumeLevel)
                                << ", mute = " << (event.volumeMute ? yesNo(*event.volumeMute) : notAvailable())
                                << ",\nwith display mode = " << (displayMode ? displayModeText(*displayMode) : notAvailable());

    std::optional<SDK::DisplayMode> sentDisplayMode;
    if (displayMode) {
        sentDisplayMode = static_cast<SDK::DisplayMode>(*displayMode);
    }
    // The record lists the display before the camera; the signal keeps the display near its end.
    Q_EMIT adapter.gotChangeMediaSettings(std::move(reqId), fromLink(event.callId), event.targetMicro, event.targetSpeaker,
                                          event.targetCamera, event.microOn, event.cameraOn, event.volumeLevel, event.volumeMute,
                                          selectDeviceById, event.screencastOn, event.targetDisplay, sentDisplayMode);
}

void handle(IpcServerAdapter& adapter, const calls::sdk::SendDiagnosticsReportRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    const uint reportType = event.reportType;
    const std::size_t collectorCount = event.additionalCollectors ? event.additionalCollectors->size() : 0;
    qInfo().noquote().nospace() << "Received the send diagnostics request #" << reqId << ", report type = " << reportType
                                << ", additional collectors number = " << collectorCount;

    // A missing list and an empty one both mean: no additional collectors.
    std::optional<SDK::CollectorSpecs> collectors;
    if (collectorCount > 0) {
        collectors.emplace();
        collectors->reserve(collectorCount);
        for (const calls::sdk::CollectorSpec& spec : *event.additionalCollectors) {
            if (const auto* regex = std::get_if<calls::sdk::RegexCollectorSpec>(&spec)) {
                collectors->emplace_back(SDK::RegexCollectorSpec{regex->name, regex->directory, regex->pattern});
            } else {
                collectors->emplace_back(SDK::UnknownCollectorSpec{});
            }
        }
    }
    Q_EMIT adapter.gotSendDiagnosticsReport(std::move(reqId), reportType, std::move(collectors));
}

} // namespace IpcEvents

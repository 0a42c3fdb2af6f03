// The two requests that start every call: a new call and an action on an incoming call.
#include <QDebug>

#include "ipc/ipc_event_handlers.h"
#include "ipc/ipc_log_texts.h"
#include "ipc/ipc_server_adapter.h"
#include "ipc/ipc_text.h"

namespace IpcEvents {

namespace {

using namespace IpcLogTexts;

using IpcText::fromLink;

std::optional<SDK::ApiFastCallSetupInfo> setupInfo(const std::optional<calls::sdk::FastCallSetupInfo>& info)
{
    if (!info) {
        return std::nullopt;
    }
    return SDK::ApiFastCallSetupInfo{fromLink(info->conversationId), fromLink(info->joinLink),
                                     fromLink(info->internalCallerParams)};
}

void writeSetupInfo(QDebug& line, const std::optional<calls::sdk::FastCallSetupInfo>& info)
{
    line << ",\nfastCallSetupInfo: { conversationId = " << (info ? fromLink(info->conversationId) : notAvailable())
         << ", joinLink: " << (info ? orNotAvailable(info->joinLink) : notAvailable())
         << ", internalCallerParams: " << (info ? fromLink(info->internalCallerParams) : notAvailable()) << " }";
}

} // namespace

void handle(IpcServerAdapter& adapter, const calls::sdk::NewCallRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    QString account = fromLink(event.userId);
    const auto& error = event.fastCallErrorInfo;
    {
        QDebug line = qInfo().noquote().nospace();
        line << "Received the new call request #" << reqId << " on behalf of the account " << account << ", with micro "
             << onOff(event.microOn) << ", with camera " << onOff(event.cameraOn) << ", peerId = " << orNotAvailable(event.peerId)
             << ", link: " << orNotAvailable(event.link) << ", external link: " << orNotAvailable(event.externalLink)
             << ", chat call = " << yesNo(event.chatCall)
             << ",\ncall creation payload: " << orNotAvailable(event.createCallPayload)
             << ",\npreferred micro: " << orNotAvailable(event.preferredMicro)
             << ", preferred speaker: " << orNotAvailable(event.preferredSpeaker)
             << ", preferred camera: " << orNotAvailable(event.preferredCamera) << ", selecting media device by "
             << (event.selectDeviceById ? "system UID" : "name")
             << ",\ncall description: " << orNotAvailable(event.callDescription);
        writeSetupInfo(line, event.fastCallSetupInfo);
        line << ",\nfastCallErrorInfo: { " << (error ? QString::number(error->failureCode) : notAvailable())
             << ", target ID = " << (error ? fromLink(error->targetId) : notAvailable())
             << ", target description: " << (error ? fromLink(error->targetDescription) : notAvailable()) << " }";
    }

    std::optional<SDK::ApiFastCallErrorInfo> errorInfo;
    if (error) {
        errorInfo = SDK::ApiFastCallErrorInfo{error->failureCode, fromLink(error->targetId), fromLink(error->targetDescription)};
    }
    // The preferred devices are device ids and pass as the bytes the messenger sent.
    Q_EMIT adapter.gotNewCall(std::move(reqId), std::move(account), event.microOn, event.cameraOn, event.chatCall,
                              fromLink(event.link), fromLink(event.peerId), event.preferredMicro, event.preferredSpeaker,
                              event.preferredCamera, fromLink(event.callDescription), fromLink(event.externalLink),
                              fromLink(event.createCallPayload), setupInfo(event.fastCallSetupInfo), std::move(errorInfo),
                              event.selectDeviceById);
}

void handle(IpcServerAdapter& adapter, const calls::sdk::ProcessIncomingCallRequestEvent& event)
{
    QString reqId = fromLink(event.reqId);
    QString callId = fromLink(event.callId);
    QString account = fromLink(event.userId);
    const auto action = static_cast<std::int32_t>(event.action);
    {
        QDebug line = qInfo().noquote().nospace();
        line << "Received the incoming call action request #" << reqId << " for the call ID " << callId << ", with action "
             << name(static_cast<SDK::IncomingCallAction>(action)) << " on behalf of the account " << account << ", with micro "
             << onOff(event.microOn) << ", with camera " << onOff(event.cameraOn)
             << ",\ncaller ID = " << orNotAvailable(event.callerId)
             << ", caller description: " << orNotAvailable(event.callerDescription);
        writeSetupInfo(line, event.fastCallSetupInfo);
    }
    // An action the service does not know must not leave the call ringing: it is rejected.
    const auto sent = action >= 0 && action <= 3 ? static_cast<SDK::IncomingCallAction>(action) : SDK::IncomingCallAction::REJECT;
    Q_EMIT adapter.gotIncomingCallAction(std::move(reqId), std::move(callId), sent, std::move(account), event.microOn,
                                         event.cameraOn, fromLink(event.callerId), fromLink(event.callerDescription),
                                         setupInfo(event.fastCallSetupInfo));
}

} // namespace IpcEvents

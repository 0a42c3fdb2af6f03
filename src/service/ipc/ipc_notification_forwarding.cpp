// The service's notifications to the messenger: one server operation per notify... signal.
#include "ipc/ipc_notification_forwarding.h"

#include <QDebug>

#include "ipc/ipc_log_texts.h"
#include "ipc/ipc_server_adapter.h"
#include "ipc/ipc_text.h"
#include "rpc/server.h"

namespace IpcNotifications {

namespace {

using namespace IpcLogTexts;
using IpcText::toLink;
using Adapter = IpcServerAdapter;

QDebug line() { return qInfo().noquote().nospace(); }

const QString& requestOrUnknown(const std::optional<SDK::ApiReqId>& reqId) { return reqId ? *reqId : unknownRequest(); }

// The narrowing below is what the messenger understands; the log shows the value as it was.
calls::sdk::CallSessionState sessionState(SDK::CallState state)
{
    switch (state) {
    case SDK::CallState::PREPARED:
        return calls::sdk::CallSessionState::Prepared;
    case SDK::CallState::WAITING_HALL:
        return calls::sdk::CallSessionState::WaitingHall;
    default:
        return calls::sdk::CallSessionState::MainCall;
    }
}

calls::sdk::CallTerminationSide terminationSide(SDK::CallTerminationSide side)
{
    return side == SDK::CallTerminationSide::SERVER ? calls::sdk::CallTerminationSide::Server
                                                    : calls::sdk::CallTerminationSide::Client;
}

calls::sdk::MediaDeviceType deviceType(SDK::MediaDeviceType type)
{
    const auto value = static_cast<std::int32_t>(type);
    return value >= 0 && value <= 4 ? static_cast<calls::sdk::MediaDeviceType>(value) : calls::sdk::MediaDeviceType::Microphone;
}

std::optional<calls::sdk::PostCallAction> postCallAction(const std::optional<SDK::ApiPostCallAction>& action)
{
    if (action == SDK::ApiPostCallAction::REDIAL) {
        return calls::sdk::PostCallAction::Redial;
    }
    if (action == SDK::ApiPostCallAction::OPEN_CHAT) {
        return calls::sdk::PostCallAction::OpenChat;
    }
    return std::nullopt;
}

calls::sdk::DiagnosticsReportError diagnosticsResult(SDK::DiagnosticsReportError result)
{
    const auto value = static_cast<std::int32_t>(result);
    return static_cast<calls::sdk::DiagnosticsReportError>(value >= 0 && value <= 6 ? value : 4);
}

calls::sdk::Direction direction(SDK::Direction value)
{
    return value == SDK::Direction::BACKWARD ? calls::sdk::Direction::Backward : calls::sdk::Direction::Forward;
}

calls::sdk::CallKey callKey(const SDK::ApiCallKey& key) { return {toLink(key.key), key.isCallId}; }

calls::sdk::MediaDeviceInfo deviceInfo(const SDK::MediaDeviceInfo& device)
{
    return {device.id, device.name, device.text3, device.flag1, device.flag2};
}

std::optional<calls::sdk::TileGroupInfo> tileGroup(const std::optional<SDK::TileGroup>& group)
{
    return group ? std::optional<calls::sdk::TileGroupInfo>({group->pageCount, group->currentPage}) : std::nullopt;
}

template <class Part>
std::optional<Part> reportPart(const auto& value)
{
    if (!value) {
        return std::nullopt;
    }
    return static_cast<Part>(static_cast<std::int32_t>(*value) == 1 ? 1 : 0);
}

QString optionalName(const auto& value) { return value ? QString::fromLatin1(name(*value)) : notAvailable(); }

void forwardServiceState(Adapter& a, calls::sdk::Server& server)
{
    QObject::connect(&a, &Adapter::notifyHealthy, &a, [&server](bool status) {
        qInfo().noquote() << "Notify IPC server that app. is" << (status ? "healthy" : "NOT healthy");
        server.setHealthy(status);
    });
    QObject::connect(&a, qOverload<SDK::ApiInternalParams>(&Adapter::notifyInternalParams), &a,
                     [&server](const SDK::ApiInternalParams& params) {
                         line() << "Notify IPC server with the app. internal params";
                         server.setInternalParams(params);
                     });
    QObject::connect(&a, qOverload<uint64_t, int64_t, std::optional<SDK::ApiInternalParams>>(&Adapter::notifyInternalParams), &a,
                     [&server](uint64_t id, int64_t result, const std::optional<SDK::ApiInternalParams>& params) {
                         line() << "Notify IPC server with the app. internal params for actionId = " << id
                                << " with result = " << result;
                         server.setApiResult(id, result, params);
                     });
    QObject::connect(
        &a, &Adapter::notifyUserLoggedIn, &a, [&server](const std::optional<SDK::ApiReqId>& reqId, const SDK::ApiUserId& userId) {
            line() << "Notify IPC server about user login: " << userId << ", caused by reqId = " << requestOrUnknown(reqId);
            server.setUserLoggedIn(toLink(reqId), toLink(userId));
        });
    QObject::connect(&a, &Adapter::notifyUserLoggedOut, &a,
                     [&server](const std::optional<SDK::ApiReqId>& reqId, const SDK::ApiUserId& userId) {
                         line() << "Notify IPC server about user logout: " << userId
                                << ", caused by reqId = " << requestOrUnknown(reqId);
                         server.setUserLoggedOut(toLink(reqId), toLink(userId));
                     });
}

void forwardCallProgress(Adapter& a, calls::sdk::Server& server)
{
    QObject::connect(&a, &Adapter::notifyCallFailed, &a,
                     [&server](const std::optional<SDK::ApiReqId>& reqId, SDK::ApiErrorCode code) {
                         line() << "Notify IPC server about call failure with errorCode = " << code
                                << ", caused by reqId = " << requestOrUnknown(reqId);
                         server.setCallFailed(toLink(reqId), code);
                     });
    QObject::connect(&a, &Adapter::notifyCallFailedWithPostmortem, &a,
                     [&server](const std::optional<SDK::ApiReqId>& reqId, SDK::ApiErrorCode code) {
                         line() << "Notify IPC server about call failure with a postmortem, errorCode = " << code
                                << ", caused by reqId = " << requestOrUnknown(reqId);
                         server.setCallFailedWithPostmortem(toLink(reqId), code);
                     });
    QObject::connect(&a, &Adapter::notifyCallStarted, &a,
                     [&server](const std::optional<SDK::ApiReqId>& reqId, const SDK::CallId& callId, SDK::CallState state) {
                         line() << "Notify IPC server about call start: callId = " << callId
                                << ", caused by reqId = " << requestOrUnknown(reqId) << ", in state = " << name(state);
                         server.setCallStarted(toLink(reqId), toLink(callId), sessionState(state));
                     });
    QObject::connect(&a, &Adapter::notifyCallSessionState, &a,
                     [&server](const std::optional<SDK::ApiReqId>& reqId, const SDK::CallId& callId, SDK::CallState state) {
                         line() << "Notify IPC server about call session state change"
                                << " to " << name(state) << ", callId = " << callId
                                << ", caused by reqId = " << requestOrUnknown(reqId);
                         server.setCallSessionState(toLink(reqId), toLink(callId), sessionState(state));
                     });
    QObject::connect(&a, &Adapter::notifyCallAcceptedByPeer, &a, [&server](const SDK::CallId& callId) {
        line() << "Notify IPC server that call is accepted by peer: " << callId;
        server.setCallAccepted(toLink(callId));
    });
    QObject::connect(&a, &Adapter::notifyCallJoinLink, &a, [&server](const SDK::CallId& callId, const SDK::ApiCallLink& link) {
        line() << "Notify IPC server that call join link is updated: " << callId << ", link: " << link;
        server.setCallJoinLink(toLink(callId), toLink(link));
    });
    QObject::connect(&a, &Adapter::notifyCallTileGroupChanged, &a,
                     [&server](const SDK::CallId& callId, const SDK::TileGroupsInfo& info) {
                         if (!info.list && !info.grid) {
                             qWarning() << "Notify IPC server with bad tile group info (denied)";
                             return;
                         }
                         if (info.list) {
                             line() << "Notify IPC server that tile list is updated for call " << callId
                                    << ", page count = " << info.list->pageCount << ", current page = " << info.list->currentPage;
                         }
                         if (info.grid) {
                             line() << "Notify IPC server that tile grid is updated for call " << callId
                                    << ", page count = " << info.grid->pageCount << ", current page = " << info.grid->currentPage;
                         }
                         server.setCallTileGroupInfo(toLink(callId), tileGroup(info.list), tileGroup(info.grid));
                     });
    QObject::connect(&a, &Adapter::notifyCallHandStateChanged, &a, [&server](const SDK::CallId& callId, bool handUp) {
        line() << "Notify IPC server that hand state is updated for call " << callId
               << ", hand-up = " << (handUp ? "true" : "false");
        server.setCallHandState(toLink(callId), handUp ? calls::sdk::HandState::Up : calls::sdk::HandState::Down);
    });
    QObject::connect(&a, &Adapter::notifyCallViewModeChanged, &a, [&server](const SDK::CallId& callId, SDK::ViewMode mode) {
        const auto value = static_cast<std::int64_t>(mode);
        line() << "Notify IPC server that view mode is updated for call " << callId << ", mode = " << viewModeText(value);
        server.setCallViewMode(toLink(callId), static_cast<calls::sdk::ViewMode>(value));
    });
    QObject::connect(&a, &Adapter::notifyCallOnHold, &a, [&server](const SDK::CallId& callId, bool holdByMe) {
        line() << "Notify IPC server that call on hold " << callId << ", by me " << (holdByMe ? "true" : "false");
        server.setCallOnHold(toLink(callId), holdByMe);
    });
    QObject::connect(&a, &Adapter::notifyCallResumed, &a, [&server](const SDK::CallId& callId) {
        line() << "Notify IPC server that call resumed " << callId;
        server.setCallResumed(toLink(callId));
    });
}

void forwardCallMedia(Adapter& a, calls::sdk::Server& server)
{
    QObject::connect(
        &a, &Adapter::notifyCallMediaState, &a,
        [&server](const std::optional<SDK::ApiReqId>& reqId, const SDK::CallId& callId, SDK::MediaDeviceType type, bool enabled) {
            line() << "Notify IPC server that call media state is changed: " << callId
                   << " (caused by reqId = " << requestOrUnknown(reqId) << "), " << name(type) << " is " << onOff(enabled);
            server.setCallMediaState(toLink(reqId), toLink(callId), deviceType(type), enabled);
        });
    QObject::connect(&a, &Adapter::notifyCallMediaAvailability, &a,
                     [&server](const std::optional<SDK::ApiReqId>& reqId, const SDK::CallId& callId, SDK::MediaDeviceType type,
                               uint64_t flags) {
                         line() << "Notify IPC server that call media availability is changed: " << callId
                                << " (caused by reqId = " << requestOrUnknown(reqId) << "), " << name(type) << " is 0x"
                                << QString::number(flags, 16);
                         server.setCallMediaAvailability(toLink(reqId), toLink(callId), deviceType(type), flags);
                     });
    QObject::connect(&a, &Adapter::notifyOpenChat, &a, [&server](const SDK::CallId& callId) {
        line() << "Notify IPC server of the need to open chat for call " << callId;
        server.signalOpenChat(toLink(callId));
    });
    QObject::connect(&a, &Adapter::notifyOpenProfile, &a, [&server](const SDK::CallId& callId, const SDK::ApiUserId& userId) {
        line() << "Notify IPC server of the need to open profile of the user " << userId << " from call " << callId;
        server.signalOpenProfile(toLink(callId), toLink(userId));
    });
}

void forwardCallEnd(Adapter& a, calls::sdk::Server& server)
{
    QObject::connect(
        &a, &Adapter::notifyCallEnded, &a,
        [&server](const std::optional<SDK::ApiReqId>& reqId, const SDK::CallId& callId, SDK::CallTerminationSide side) {
            line() << "Notify IPC server about call end: " << callId << ", caused by reqId = " << requestOrUnknown(reqId)
                   << ", termination side = " << name(side);
            server.setCallEnded(toLink(reqId), toLink(callId), terminationSide(side));
        });
    QObject::connect(&a, &Adapter::notifyCallEndedWithPostmortem, &a,
                     [&server](const std::optional<SDK::ApiReqId>& reqId, const SDK::CallId& callId,
                               SDK::CallTerminationSide side, const std::optional<SDK::ApiErrorCode>& code) {
                         line() << "Notify IPC server about call end with a postmortem: " << callId
                                << ", caused by reqId = " << requestOrUnknown(reqId) << ", termination side = " << name(side)
                                << ", error code = " << numberOrNotAvailable(code);
                         server.setCallEndedWithPostmortem(toLink(reqId), toLink(callId), terminationSide(side), code);
                     });
    QObject::connect(&a, &Adapter::notifyCallPostmortemCompleted, &a,
                     [&server](const SDK::ApiCallKey& key, const std::optional<SDK::ApiPostCallAction>& action) {
                         line() << "Notify IPC server about call postmortem completion: callKey = " << key.key << ", using "
                                << keyKind(key.isCallId) << ", post-call action: " << optionalName(action);
                         server.setCallPostmortemCompleted(callKey(key), postCallAction(action));
                     });
}

void forwardDevices(Adapter& a, calls::sdk::Server& server)
{
    QObject::connect(&a, &Adapter::notifyMediaDeviceAdded, &a,
                     [&server](SDK::MediaDeviceType type, const SDK::MediaDeviceInfo& device) {
                         line() << "Notify IPC server about media device addition: device type = " << name(type)
                                << ", device ID = " << QString::fromStdString(device.id)
                                << ", device name = " << QString::fromStdString(device.name);
                         server.setMediaDeviceAdded(deviceType(type), deviceInfo(device));
                     });
    QObject::connect(&a, &Adapter::notifyMediaDeviceRemoved, &a,
                     [&server](SDK::MediaDeviceType type, const SDK::MediaDeviceId& deviceId) {
                         line() << "Notify IPC server about media device removal: device type = " << name(type)
                                << ", device ID = " << QString::fromStdString(deviceId);
                         server.setMediaDeviceRemoved(deviceType(type), deviceId);
                     });
    QObject::connect(&a, &Adapter::notifyMediaDeviceState, &a,
                     [&server](SDK::MediaDeviceType type, const SDK::MediaDeviceInfoVec& devices) {
                         line() << "Notify IPC server with a new media device state: device type = " << name(type) << ", "
                                << devices.size() << " device(s) found";
                         std::vector<calls::sdk::MediaDeviceInfo> sent;
                         sent.reserve(devices.size());
                         for (const SDK::MediaDeviceInfo& device : devices) {
                             sent.push_back(deviceInfo(device));
                         }
                         server.setMediaDevices(deviceType(type), std::move(sent));
                     });
    QObject::connect(&a, &Adapter::notifyScreenCaptureState, &a, [&server](SDK::CaptureState state) {
        const auto value = static_cast<std::int64_t>(state);
        qInfo().noquote() << "Notify IPC server with a screen capture state update to" << captureStateText(value);
        server.setScreenCaptureState(static_cast<calls::sdk::CaptureState>(value));
    });
    QObject::connect(&a, &Adapter::notifySpeakerVolume, &a, [&server](const SDK::Volume& volume) {
        line() << "Notify IPC server with a speaker volume update:"
               << " min = " << volume.min << ", max = " << volume.max << ", current = " << volume.current
               << ", mute = " << yesNo(volume.mute);
        server.setSpeakerVolume({volume.min, volume.max, volume.current, volume.mute});
    });
    QObject::connect(&a, &Adapter::notifyDisplayMode, &a, [&server](SDK::DisplayMode mode) {
        const auto value = static_cast<std::int64_t>(mode);
        qInfo().noquote() << "Notify IPC server with a display mode update to" << displayModeText(value);
        server.setDisplayMode(static_cast<calls::sdk::DisplayMode>(value));
    });
}

void forwardDataRequests(Adapter& a, calls::sdk::Server& server)
{
    QObject::connect(&a, &Adapter::notifyNeedCallToken, &a,
                     [&server](const SDK::ApiReqId& reqId, const SDK::ApiUserId& userId, bool mayUseCached) {
                         line() << "Notify IPC server of the need to get a call token "
                                << (mayUseCached ? "(possibly, cached) " : "") << "for the account " << userId
                                << ", caused by reqId = " << reqId;
                         server.setNeedCallToken(toLink(reqId), toLink(userId), mayUseCached);
                     });
    QObject::connect(&a, &Adapter::notifyNeedPartiesInfo, &a,
                     [&server](const SDK::ApiReqId& reqId, const SDK::ApiUserId& ownerId, const SDK::ApiUserIdVec& userIds) {
                         line() << "Notify IPC server of the need to get the information about " << userIds.size()
                                << " parties for owner ID = " << ownerId << ", caused by reqId = " << reqId;
                         server.setNeedPartiesInfo(toLink(reqId), toLink(ownerId), userIds);
                     });
    QObject::connect(&a, &Adapter::notifyNeedPartiesAvatars, &a,
                     [&server](const SDK::ApiReqId& reqId, size_t avatarSize, const SDK::ApiUserIdVec& userIds) {
                         line() << "Notify IPC server of the need to get avatars of size = " << avatarSize << " for "
                                << userIds.size() << " parties, caused by reqId = " << reqId;
                         server.setNeedPartiesAvatars(toLink(reqId), avatarSize, userIds);
                     });
    QObject::connect(
        &a, &Adapter::notifyNeedContactList, &a,
        [&server](const SDK::ApiReqId& reqId, const SDK::ApiUserId& userId, const SDK::ApiSessionId& sessionId, size_t pageSize,
                  const std::optional<QString>& searchFilter) {
            line() << "Notify IPC server of the need to start a contact list loading session #" << sessionId
                   << ", for the account " << userId << ", page size = " << pageSize << ", search filter: "
                   << (searchFilter ? QStringLiteral("std::optional(%1)").arg(*searchFilter) : QStringLiteral("nullopt"))
                   << ", caused by reqId = " << reqId;
            server.setNeedContactList(toLink(reqId), toLink(userId), toLink(sessionId), pageSize, toLink(searchFilter));
        });
    QObject::connect(&a, &Adapter::notifyNeedContactListPage, &a,
                     [&server](const SDK::ApiReqId& reqId, const SDK::ApiSessionId& sessionId, SDK::ApiPageToken pageToken,
                               SDK::Direction value) {
                         line() << "Notify IPC server of the need to start a contact list loading session #" << sessionId
                                << ", token = " << pageToken << ", direction = " << name(value)
                                << ", caused by reqId = " << reqId;
                         server.setNeedContactListPage(toLink(reqId), toLink(sessionId), pageToken, direction(value));
                     });
    QObject::connect(&a, &Adapter::notifyNeedAddPartiesToCall, &a,
                     [&server](const SDK::ApiReqId& reqId, const SDK::CallId& callId, const SDK::ApiUserIdVec& userIds,
                               const SDK::ApiCallLink& link) {
                         line() << "Notify IPC server of the need to add " << userIds.size() << " parties to the call " << callId
                                << ", with link: " << link << ", caused by reqId = " << reqId;
                         server.setNeedAddPartiesToCall(toLink(reqId), toLink(callId), userIds, toLink(link));
                     });
    QObject::connect(
        &a, &Adapter::notifyNetworkQualityReport, &a,
        [&server](const SDK::ApiReqId& reqId, const SDK::CallId& callId, const SDK::ApiNetworkQualityReport& report) {
            line() << "Notify IPC server with the network quality report { " << optionalName(report.quality) << ", "
                   << optionalName(report.linkStatus) << " } for the call " << callId << ", caused by reqId = " << reqId;
            server.setNetworkQualityInfo(
                toLink(reqId), toLink(callId),
                {reportPart<calls::sdk::NetworkQuality>(report.quality), reportPart<calls::sdk::LinkStatus>(report.linkStatus)});
        });
    QObject::connect(
        &a, &Adapter::notifyNeedCreateCallLink, &a, [&server](const SDK::ApiReqId& reqId, const SDK::CallId& callId) {
            line() << "Notify IPC server of the need to create a call link for " << callId << ", caused by reqId = " << reqId;
            server.setNeedCreateCallLink(toLink(reqId), toLink(callId));
        });
    QObject::connect(&a, &Adapter::notifyOpenChatOutOfCall, &a, [&server](const SDK::ApiReqId& reqId, const QString& targetId) {
        line() << "Notify IPC server of the need to open chat (out-of-call) with #" << targetId
               << ", caused by reqId = " << reqId;
        server.signalOpenChatOutOfCall(toLink(reqId), toLink(targetId));
    });
    QObject::connect(&a, &Adapter::notifyStoreSession, &a,
                     [&server](const SDK::ApiReqId& reqId, const SDK::ApiUserId& userId, const SDK::ApiSessionInfo& session) {
                         // The session key is a secret and stays out of the log.
                         line() << "Notify IPC server of the need to store a session info "
                                << "for the account " << userId << ", caused by reqId = " << reqId;
                         server.setStoreSession(toLink(reqId), toLink(userId), {session.key, session.value});
                     });
    QObject::connect(&a, &Adapter::notifyStartRecording, &a,
                     [&server](const SDK::ApiReqId& reqId, const SDK::CallId& callId, const std::optional<QString>& recName) {
                         line() << "Notify IPC server that it's a time to start recording"
                                << " of the call " << callId << ", with the record name " << orNotAvailable(recName)
                                << ", caused by reqId = " << reqId;
                         server.setStartRecording(toLink(reqId), toLink(callId), toLink(recName));
                     });
    QObject::connect(&a, &Adapter::notifyFastHangup, &a,
                     [&server](const SDK::ApiReqId& reqId, const SDK::CallId& callId, const std::string& reason,
                               const std::string& internalParams) {
                         line() << "Notify IPC server to fast hangup"
                                << " the call " << callId << " with reason " << QString::fromStdString(reason)
                                << ", internal params. size = " << internalParams.size() << ", caused by reqId = " << reqId;
                         server.setFastHangup(toLink(reqId), toLink(callId), reason, internalParams);
                     });
}

void forwardParties(Adapter& a, calls::sdk::Server& server)
{
    QObject::connect(&a, &Adapter::notifyPartiesUpdated, &a,
                     [&server](const SDK::ApiReqId& reqId, const SDK::CallId& callId, const SDK::ApiUserIdVec& userIds,
                               const SDK::PartyStateVec& states) {
                         line() << "Notify IPC server about " << userIds.size() << " party with " << states.size()
                                << "  state(s) updated in call " << callId << ", caused by reqId = " << reqId;
                         std::vector<calls::sdk::PartyState> sent;
                         sent.reserve(states.size());
                         for (SDK::PartyState state : states) {
                             sent.push_back(static_cast<calls::sdk::PartyState>(state));
                         }
                         server.setUpdatedParties(toLink(reqId), toLink(callId), userIds, std::move(sent));
                     });
    QObject::connect(&a, &Adapter::notifyPartiesJoined, &a,
                     [&server](const SDK::ApiReqId& reqId, const SDK::CallId& callId, const SDK::ApiUserIdVec& userIds) {
                         line() << "Notify IPC server about " << userIds.size() << " party joined the call " << callId
                                << ", caused by reqId = " << reqId;
                         server.setJoinedParties(toLink(reqId), toLink(callId), userIds);
                     });
    QObject::connect(&a, &Adapter::notifyPartiesLeft, &a,
                     [&server](const SDK::ApiReqId& reqId, const SDK::CallId& callId, const SDK::ApiUserIdVec& userIds) {
                         line() << "Notify IPC server about " << userIds.size() << " party left the call " << callId
                                << ", caused by reqId = " << reqId;
                         server.setLeftParties(toLink(reqId), toLink(callId), userIds);
                     });
}

void forwardResults(Adapter& a, calls::sdk::Server& server)
{
    QObject::connect(
        &a, &Adapter::notifyDiagnosticsReportResult, &a,
        [&server](const SDK::ApiReqId& reqId, SDK::DiagnosticsReportError resultCode, const std::optional<QString>& message) {
            line() << "Notify IPC server about diagnostics report result: reqId = " << reqId
                   << ", resultCode = " << static_cast<std::int32_t>(resultCode) << ", message = " << orNotAvailable(message);
            server.setDiagnosticsReportResult(toLink(reqId), diagnosticsResult(resultCode), toLink(message));
        });
    QObject::connect(&a, &Adapter::notifyApiResult, &a, [&server](uint64_t actionId, int64_t result) {
        line() << "Notify IPC server about API action result: actionId = " << actionId << ", result = " << result;
        server.setApiResult(actionId, result, std::nullopt);
    });
}

} // namespace

void forward(Adapter& adapter, calls::sdk::Server& server)
{
    // notifyScreencastState has no operation on the link and stays unconnected.
    forwardServiceState(adapter, server);
    forwardCallProgress(adapter, server);
    forwardCallMedia(adapter, server);
    forwardCallEnd(adapter, server);
    forwardDevices(adapter, server);
    forwardDataRequests(adapter, server);
    forwardParties(adapter, server);
    forwardResults(adapter, server);
}

} // namespace IpcNotifications

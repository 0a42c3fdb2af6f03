#pragma once

#include "controller_fakes.h"

namespace ControllerFakes {

// A new-call request of the messenger, with the fields a test cares about.
struct NewCallRequest {
    QString reqId = QStringLiteral("r1");
    QString callerId = QStringLiteral("u1");
    bool microOn = true;
    bool cameraOn = false;
    bool chatCall = false;
    std::optional<QString> link;
    std::optional<QString> peerId;
    std::optional<QString> callDescription;
    std::optional<QString> externalLink;
    std::optional<QString> createCallPayload;
    std::optional<SDK::ApiFastCallSetupInfo> fastSetup;
    std::optional<SDK::ApiFastCallErrorInfo> fastError;
};

inline void emitNewCall(IpcServerAdapter& adapter, const NewCallRequest& r)
{
    Q_EMIT adapter.gotNewCall(r.reqId, r.callerId, r.microOn, r.cameraOn, r.chatCall, r.link, r.peerId, std::nullopt,
                              std::nullopt, std::nullopt, r.callDescription, r.externalLink, r.createCallPayload, r.fastSetup,
                              r.fastError, false);
}

inline NewCallRequest p2pCall(const char* reqId, const char* peer = "p1")
{
    NewCallRequest request;
    request.reqId = QString::fromLatin1(reqId);
    request.peerId = QString::fromLatin1(peer);
    return request;
}

// A stored session as an earlier request would have left it.
inline Zired::CallState session(const char* reqId, Zired::SessionState state, const char* callId = "")
{
    Zired::CallState s;
    s.reqId = QString::fromLatin1(reqId);
    s.callId = QString::fromLatin1(callId);
    s.ticket = SDK::CallConnectionTicket::next();
    s.sessionState = state;
    s.callerId = QStringLiteral("u1");
    return s;
}

} // namespace ControllerFakes

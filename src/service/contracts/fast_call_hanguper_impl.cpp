#include "contracts/fast_call_hanguper_impl.h"

#include "ipc/ipc_requests.h"

namespace SDK {

namespace {

IpcRequestIds g_requestIds(QStringLiteral("rvfh"));

} // namespace

FastCallHanguperImpl::FastCallHanguperImpl(std::shared_ptr<IpcServerAdapter> ipcServerAdapter)
    : m_ipcServerAdapter(std::move(ipcServerAdapter))
{
}

std::string FastCallHanguperImpl::reasonText(calls::signaling::HangupReason reason)
{
    using calls::signaling::HangupReason;
    switch (reason) {
    case HangupReason::CANCELED:
        return "CANCELED";
    case HangupReason::REJECTED:
        return "REJECTED";
    case HangupReason::HUNGUP:
        return "HUNGUP";
    case HangupReason::MISSED:
        return "MISSED";
    case HangupReason::TIMEOUT:
        return "TIMEOUT";
    case HangupReason::BUSY:
        return "BUSY";
    case HangupReason::CALL_TIMEOUT:
        return "CALL_TIMEOUT";
    default:
        return "FAILED";
    }
}

void FastCallHanguperImpl::rip(const QString& callId, calls::signaling::HangupReason reason)
{
    if (!m_ipcServerAdapter) {
        return;
    }
    // The adapter logs the notification.
    Q_EMIT m_ipcServerAdapter->notifyFastHangup(g_requestIds.next(), callId, reasonText(reason), std::string());
}

} // namespace SDK

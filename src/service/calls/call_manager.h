#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "calls/call_state.h"

class QWindow;

namespace Zired {

// The call manager as the application controller drives it: the store of call sessions and the
// call pages that follow them. Lives on the main thread.
class ICallManager : public QObject {
    Q_OBJECT

public:
    enum class PostmortemAction : std::int32_t {
        SHOW_POSTMORTEM = 0,
        CLEANUP_SESSION_AND_VIEW = 1,
        CLEANUP_SESSION_ONLY = 2,
    };

    using CallStateModifier = std::function<void(CallState&)>;

    // Takes the record over; a record with an id or request id already stored is dropped.
    virtual void onNewCall(CallState state) = 0;
    virtual void putConnectionTicket(const SDK::ApiReqId& reqId, const SDK::CallConnectionTicket& ticket) = 0;

    // The stored record or null; a pointer stays valid until its record is erased.
    virtual const CallState* getCallStateByReqId(const SDK::ApiReqId& reqId) const = 0;
    virtual const CallState* getCallStateByCallId(const SDK::CallId& callId) const = 0;
    virtual const CallState* getCallStateByTicket(const SDK::CallConnectionTicket& ticket) const = 0;
    // Nothing happens when no record has the request id.
    virtual void modifyCallStateByReqId(const SDK::ApiReqId& reqId, CallStateModifier modifier) = 0;

    // Any action other than SHOW_POSTMORTEM erases the record.
    virtual void onCallError(const SDK::ApiReqId& reqId, PostmortemCase postmortemCase, PostmortemAction action) = 0;
    virtual void onCallEnded(const SDK::CallId& callId, PostmortemCase postmortemCase, PostmortemAction action) = 0;
    virtual void onCallPostmortemForcedCompletion(const SDK::ApiReqId& reqId) = 0;

    virtual void onCallAboutToStart(const SDK::CallConnectionTicket& ticket, const SDK::CallId& callId,
                                    const CallConfig& config) = 0;
    // Null while the call has no model (before it is about to start).
    virtual std::shared_ptr<Model::CallModel> getCallModel(const SDK::CallId& callId) const = 0;
    virtual void onCallConnected(const SDK::CallId& callId) = 0;
    virtual void onCallStarted(const SDK::CallId& callId, qint64 startTsMs) = 0;
    virtual void onCallAcceptedByPeer(const SDK::CallId& callId) = 0;
    virtual void onFeatureSetChanged(const SDK::CallId& callId, bool addParticipant, bool record) = 0;
    virtual void onJoinLinkChanged(const SDK::CallId& callId, QString link) = 0;
    virtual void onCallMetadataUpdated(const SDK::CallId& callId, std::optional<long> unreadMsgCount,
                                       std::optional<QString> callDescription, std::optional<QString> targetId,
                                       std::optional<QString> targetDescription) = 0;
    // Hands a changed calls configuration to every call model.
    virtual void onCallConfig(const CallConfig& config) = 0;

    // The call window shows the call page of the call (also after a change of its hold state).
    virtual void onLoadCallUi(const SDK::CallId& callId) = 0;
    // `currentSessionSwitched`: the resumed call took the place of another current session.
    virtual void onCallResumed(const SDK::CallId& callId, bool currentSessionSwitched) = 0;
    virtual void onShowCallWindow() = 0;
    // Hides both windows; `reqId` names the current session, whose page is put back for the next show.
    virtual void onHideWindows(const std::optional<SDK::ApiReqId>& reqId) = 0;
    // The call window was closed (none: as if the user had closed it).
    virtual void onCallWindowClosed(QWindow* window) = 0;

Q_SIGNALS:
    void gotCallPostmortemCompleted(SDK::ApiReqId reqId, std::optional<Zired::PostCallAction> action) const;
    void gotMediaAvailabilityChanged(QString callId, Zired::MediaDeviceType type, Zired::MediaAvailabilityFlags flags) const;
};

inline const char* toString(ICallManager::PostmortemAction action)
{
    switch (action) {
    case ICallManager::PostmortemAction::SHOW_POSTMORTEM:
        return "show postmortem";
    case ICallManager::PostmortemAction::CLEANUP_SESSION_AND_VIEW:
        return "cleanup session and view";
    case ICallManager::PostmortemAction::CLEANUP_SESSION_ONLY:
        return "cleanup session only";
    }
    return "";
}

} // namespace Zired

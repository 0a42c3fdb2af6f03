#pragma once

#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

#include "calls/call_manager.h"
#include "calls/call_state_store.h"
#include "calls/model_provider.h"

namespace Controllers {
class ICallsSdk;
} // namespace Controllers

namespace Zired {

namespace Gui {
class WindowManager;
} // namespace Gui

namespace Model {
class MediaAvailabilityModel;
} // namespace Model

// The keeper of every call request and call session: their records, the per-call and post-call
// models, and what the call and mini windows show. Talks to neither the messenger nor the calls
// SDK; the application controller does, and drives it. Main thread only.
class CallManager final : public ICallManager, public ModelProvider {
    Q_OBJECT

public:
    enum class CallViewState : std::int32_t { NONE = 0, CALL_VIEW = 1, CALL_POSTMORTEM_VIEW = 2 };

    using CallModelPtr = std::shared_ptr<Model::CallModel>;
    using CallPostmortemModelPtr = std::shared_ptr<Model::CallPostmortemModel>;

    static const QUrl& callPageUrl();
    static const QUrl& miniPageUrl();
    static const QUrl& postmortemPageUrl();

    // `callsSdk` may be null; the window manager is held weakly and locked for every use.
    CallManager(Controllers::ICallsSdk* callsSdk, std::weak_ptr<Gui::WindowManager> windowManager);
    ~CallManager() override;

    // Requests and the life of a call.
    void onNewCall(CallState state) override;
    void putConnectionTicket(const SDK::ApiReqId& reqId, const SDK::CallConnectionTicket& ticket) override;
    void onCallAboutToStart(const SDK::CallConnectionTicket& ticket, const SDK::CallId& callId,
                            const CallConfig& config) override;
    void onCallStarted(const SDK::CallId& callId, qint64 startTs) override;
    void onCallAcceptedByPeer(const SDK::CallId& callId) override;
    void onFeatureSetChanged(const SDK::CallId& callId, bool addParticipant, bool record) override;
    void onJoinLinkChanged(const SDK::CallId& callId, QString link) override;
    void onCallMetadataUpdated(const SDK::CallId& callId, std::optional<long> unreadMsgCount,
                               std::optional<QString> callDescription, std::optional<QString> targetId,
                               std::optional<QString> targetDescription) override;
    void onCallConfig(const CallConfig& config) override;
    void onCallError(const SDK::ApiReqId& reqId, PostmortemCase postmortemCase, PostmortemAction action) override;
    void onCallEnded(const SDK::CallId& callId, PostmortemCase postmortemCase, PostmortemAction action) override;
    void onCallPostmortemForcedCompletion(const SDK::ApiReqId& reqId) override;

    CallModelPtr createCallModel(const SDK::CallId& callId, const SDK::CallConnectionTicket& ticket,
                                 const CallConfig& config) const;
    CallPostmortemModelPtr createCallPostmortemModel(const CallState* state);

    // The store.
    const CallState* getCallStateByReqId(const SDK::ApiReqId& reqId) const override;
    const CallState* getCallStateByCallId(const SDK::CallId& callId) const override;
    const CallState* getCallStateByTicket(const SDK::CallConnectionTicket& ticket) const override;
    void modifyCallStateByReqId(const SDK::ApiReqId& reqId, CallStateModifier modifier) override;
    void eraseCallStateByReqId(const SDK::ApiReqId& reqId);
    void eraseCallState(const SDK::CallId& callId);
    std::size_t callStateCount() const { return m_store.size(); }

    // Models for the view models.
    bool hasCallModel(const SDK::CallId& callId) const override;
    CallModelPtr getCallModel(const SDK::CallId& callId) const override;
    CallPostmortemModelPtr getCallPostmortemModel(const SessionId& id) const override;

    // What the windows show.
    CallViewState getCallViewState() const { return m_callViewState; }
    void setCallViewState(CallViewState state);
    void onLoadCallUi(const SDK::CallId& callId) override;
    void loadCallWindowContent(const SDK::CallId& callId, const QUrl& url) const;
    void loadMiniWindowContent(const SDK::CallId& callId, const QUrl& url) const;
    void loadCallPostmortemContent(const SessionId& id);
    void resetWindowContent() const;
    void onCallConnected(const SDK::CallId& callId) override;
    void onCallResumed(const SDK::CallId& callId, bool currentSessionSwitched) override;
    void onShowCallWindow() override;
    void onHideWindows(const std::optional<SDK::ApiReqId>& reqId) override;
    void onCallWindowClosed(QWindow* window) override;

    // Media availability of a call, passed on to the controller.
    Model::MediaAvailabilityModel* getMediaAvailabilityModel(const Model::CallModel* callModel) const;
    Model::MediaAvailabilityModel* getMediaAvailabilityModel(const SDK::CallId& callId) const;
    void emitMediaAvailabilityChanged(const SDK::CallId& callId, MediaDeviceType type) const;
    void emitMediaAvailabilityChanged(const SDK::CallId& callId) const;
    void onMediaAvailabilityChanged(const SDK::CallId& callId, MediaDeviceType type) const;

private:
    void onCallPostmortem(const SessionId& id, std::optional<PostCallAction> action);
    // Clears both windows when they show something.
    void resetViewIfShown();

    QPointer<Controllers::ICallsSdk> m_callsSdk;
    std::weak_ptr<Gui::WindowManager> m_windowManager;
    CallStateStore m_store;
    CallViewState m_callViewState = CallViewState::NONE;
};

} // namespace Zired

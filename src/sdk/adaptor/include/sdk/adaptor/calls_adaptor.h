#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/types/media_keys.h"
#include "core/types/participant_key.h"
#include "foundation/single_ptr.h"
#include "sdk/account/toggles.h"
#include "sdk/adaptor/call_events.h"
#include "sdk/adaptor/participant_events.h"
#include "sdk/contracts/call_auth_provider.h"
#include "sdk/types/call_types.h"
#include "sdk/types/sdk_config.h"

// The per-call adaptor between the calls SDK and the calls core. It lives on the main thread and
// emits there; the core runs the requests on its own threads.
namespace qcalls {

struct StartCallFlow {
    bool isGroupCall = false;
    QString payload;
    QList<QString> callees;
};

struct StartFastCallFlow {
    QString conversationId;
    std::optional<QString> joinLink;
    QString internalCallerParams;
};

struct JoinCallFlow {
    QString joinLink;
};

struct JoinFastCallFlow {
    QString conversationId;
    QString internalCallerParams;
    QString joinLink;
};

struct HandleIncomingCallFlow {
    QString callId;
    std::optional<QString> conversationParams;
};

struct HandleConcurrentIncomingCallFlow {
    QString concurrentCallId;
    QString conversationParams;
};

// What set-up chain the core runs for a call.
using CallFlow = std::variant<StartCallFlow, StartFastCallFlow, JoinCallFlow, JoinFastCallFlow, HandleIncomingCallFlow,
                              HandleConcurrentIncomingCallFlow>;

// The media chosen for the call, as SDK::CallSelectedArgs holds it.
struct CommonCallInfo {
    bool microphoneOn = false;
    bool cameraOn = false;
};

// What the engine of one call is configured from.
struct CallsAdaptorParams {
    std_utils::WeakPtr<account::Toggles> toggles;
    std_utils::WeakPtr<SDK::SDKConfig> config;
};

struct CallsAdaptorCallbacks {
    std::function<SDK::VideoCodecs()> loadVideoCodecs;
};

class CallsAdaptor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~CallsAdaptor() override;

    // Starts the core with the call's authorisation; gotSdkInitialized or one of the token and
    // initialisation errors follows.
    virtual void init(std::shared_ptr<SDK::CallAuthProvider> authProvider) = 0;
    virtual void runCallChain(CallFlow flow, CommonCallInfo info) = 0;
    virtual void onAcceptCall(CommonCallInfo info) = 0;
    virtual void onHangupSend(calls::signaling::HangupReason reason) = 0;
    virtual void onHoldCall() = 0;
    virtual void onResumeCall() = 0;
    virtual void onHandStateSend(bool raised) = 0;
    virtual void onHandStateSend(const calls::ParticipantKeyCommon& key, bool raised) = 0;
    virtual void sendPutHandsDown() = 0;
    virtual void onAddParticipants(QList<QString> externalIds) = 0;
    // Empty until the core has named the call.
    virtual SDK::CallId getCallId() const = 0;
    virtual calls::ParticipantKeyCommon getSelfParticipantKey() const = 0;
    // The core delivers the call's current participants again as participant updates.
    virtual void requestParticipantsUpdates() = 0;
    // Asks the core to switch the own microphone; the own participant state tells the outcome.
    virtual void onMicrophoneEnable(bool enable) = 0;
    // The device in use is gone: the core falls back to the default one.
    virtual void onAudioDeviceReset(bool isMicrophone) = 0;
    virtual bool isCallRunning() const = 0;

    // The meta type of participant keys for queued connections; registered on the first call.
    static int registerParticipantKeyMetaType();

Q_SIGNALS:
    void gotSdkInitialized();
    void gotCallTokenRejectedError(QString message);
    void gotCallTokenEmptyError();
    void gotCallTokenGenericError(QString msg);
    void gotCallInitFailure(QString text);
    void gotConcurrentCall(QString concurrentCallId, QString conversationParams);
    void gotCallInitSuccess(QString callId);
    void gotCallParamsSuccess(QString callId);
    void gotCallConnected(QString callId);
    void gotIncomingAccepted();
    void gotAcceptedByOther(QString callId, bool supportAddParticipant);

    // Events of the running call.
    void gotCallAcceptedByPeer(bool supportAddParticipant);
    void gotCallOnHold(bool holdByMe);
    void gotCallResumed();
    void gotCallEnded(calls::events::EndOfCall event);
    void gotInternalJoinLinkChanged(QString link);
    void gotVideoFrame(calls::VideoStreamKeyCommon key, circles::main_mem::Image frame);

    // Participants of the running call.
    void gotParticipantUpdated(qcalls::ParticipantUpdated event);
    void gotParticipantUpdateBatch(qcalls::ParticipantUpdateBatch batch);
    void gotParticipantLeft(qcalls::ParticipantLeft event);
    void gotParticipantAudioLevel(calls::ParticipantKeyCommon key, uint8_t audioLevel);
    void gotChatRoomUpdated(qcalls::ChatRoomUpdated event);
};

} // namespace qcalls

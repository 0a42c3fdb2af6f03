#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "sdk/adaptor/calls_adaptor.h"
#include "sdk/adaptor/calls_core.h"

namespace qcalls {

// "<size>:<params>" into its two parts; empty for any other form.
std::optional<DecodedConversationParams> decodeConversationParams(const QString& encoded);

// The participant update the SDK models keep, reduced from the core's.
ParticipantUpdated toParticipantUpdated(const calls::events::ParticipantUpdated& update);

// The adaptor of one call connection over its calls core. Lives on the thread that created it
// (the main thread) and emits there, in the order the core delivered its events.
//
// Owned through the shared pointer create() returns: its last release, on any thread, asks the
// adaptor's thread to delete it. A deletion asked for while the core initialises waits for the
// end of the initialisation, whose completion holds the adaptor by plain pointer. Events that
// arrive after the last release are dropped.
class CallsAdaptorImpl final : public CallsAdaptor, public std::enable_shared_from_this<CallsAdaptorImpl> {
    Q_OBJECT

public:
    // Without a core every call fails its initialisation with a text that says why.
    static std::shared_ptr<CallsAdaptorImpl> create(std::unique_ptr<CallsCore> core, CallsAdaptorParams params,
                                                    CallsAdaptorCallbacks callbacks);
    ~CallsAdaptorImpl() override;

    void init(std::shared_ptr<SDK::CallAuthProvider> authProvider) override;
    void runCallChain(CallFlow flow, CommonCallInfo info) override;
    void onAcceptCall(CommonCallInfo info) override;
    void onHangupSend(calls::signaling::HangupReason reason) override;
    void onHoldCall() override;
    void onResumeCall() override;
    void onHandStateSend(bool raised) override;
    void onHandStateSend(const calls::ParticipantKeyCommon& key, bool raised) override;
    void sendPutHandsDown() override;
    void onAddParticipants(QList<QString> externalIds) override;
    SDK::CallId getCallId() const override { return m_callId; }
    calls::ParticipantKeyCommon getSelfParticipantKey() const override { return m_selfParticipantKey; }
    void requestParticipantsUpdates() override;
    void onMicrophoneEnable(bool enable) override;
    void onAudioDeviceReset(bool isMicrophone) override;
    bool isCallRunning() const override { return m_isCallInitialized.load(); }

    bool isSdkInitialized() const { return m_isSdkInitialized; }
    bool isInitInProgress() const { return m_isInitInProgress; }
    // The manager of the running call chain; null before it.
    std::shared_ptr<calls::CallAuthManager> callAuthManager() const { return m_authManager.load(); }

public Q_SLOTS:
    // Hides QObject::deleteLater: while the core initialises, the deletion waits for it.
    void deleteLater();

private:
    CallsAdaptorImpl(std::unique_ptr<CallsCore> core, CallsAdaptorParams params, CallsAdaptorCallbacks callbacks);

    void onSdkInitialized();
    void subscribeForEvents();
    // Runs the step on the adaptor's thread while the adaptor still has an owner; from the core's
    // external queue, so steps keep the core's order.
    static void post(const std::weak_ptr<CallsAdaptorImpl>& weak, std::function<void(CallsAdaptorImpl&)> step);
    template <class Event, class Handler>
    void subscribePosting(Handler handler);
    bool hasCore(const char* action) const;

    std::unique_ptr<CallsCore> m_core;
    CallsAdaptorParams m_params;
    CallsAdaptorCallbacks m_callbacks;
    std::shared_ptr<SDK::CallAuthProvider> m_authProvider;
    bool m_isInitInProgress = false;
    bool m_isSdkInitialized = false;
    std::function<void()> m_pendingDeletion;
    std::atomic<bool> m_isCallInitialized{false};
    QString m_callId;
    calls::ParticipantKeyCommon m_selfParticipantKey;
    // Written on the adaptor's thread, read on the core's external queue at the end of a call.
    std::atomic<std::shared_ptr<calls::CallAuthManager>> m_authManager;
};

} // namespace qcalls

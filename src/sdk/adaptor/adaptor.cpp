#include <QDebug>
#include <QMetaObject>

#include "sdk/adaptor/api_adapter.h"

namespace calls {

api::dozova::HangupIncomingReason toHangupIncomingReason(signaling::HangupReason reason)
{
    using In = signaling::HangupReason;
    using Out = api::dozova::HangupIncomingReason;
    switch (reason) {
    case In::UNKNOWN:
        return Out::UNKNOWN;
    case In::CANCELED:
        return Out::CANCELLED;
    case In::REJECTED:
        return Out::REJECTED;
    case In::HUNGUP:
        return Out::HUNGUP;
    case In::MISSED:
        return Out::MISSED;
    case In::TIMEOUT:
    case In::CALL_TIMEOUT:
        return Out::TIMEOUT;
    case In::BUSY:
        return Out::BUSY;
    case In::FAILED:
        return Out::FAILED;
    case In::REMOVED:
        return Out::REMOVED;
    default:
        return Out::REJECTED;
    }
}

} // namespace calls

qcalls::CallsAdaptor::~CallsAdaptor() = default;

int qcalls::CallsAdaptor::registerParticipantKeyMetaType()
{
    static const int id = qRegisterMetaType<calls::ParticipantKeyCommon>("calls::ParticipantKeyCommon");
    return id;
}
ApiAdapter::~ApiAdapter() = default;

namespace qcalls {

namespace {

const QString kNoCore = QStringLiteral("the calls core is not part of this program");

// A call adaptor with nothing behind it: initialisation fails, actions are logged and dropped.
class CoreUnavailableAdaptor final : public CallsAdaptor {
public:
    void init(std::shared_ptr<SDK::CallAuthProvider>) override
    {
        qWarning() << "CoreUnavailableAdaptor::init():" << kNoCore;
        // After the caller's own step, as a core would answer: the connection's owner holds its
        // ticket before the failure reaches it.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT gotCallInitFailure(kNoCore); }, Qt::QueuedConnection);
    }
    void runCallChain(CallFlow, CommonCallInfo) override { dropped("runCallChain"); }
    void onAcceptCall(CommonCallInfo) override { dropped("onAcceptCall"); }
    void onHangupSend(calls::signaling::HangupReason) override { dropped("onHangupSend"); }
    void onHoldCall() override { dropped("onHoldCall"); }
    void onResumeCall() override { dropped("onResumeCall"); }
    void onHandStateSend(bool) override { dropped("onHandStateSend"); }
    void onHandStateSend(const calls::ParticipantKeyCommon&, bool) override { dropped("onHandStateSend"); }
    void sendPutHandsDown() override { dropped("sendPutHandsDown"); }
    void onAddParticipants(QList<QString>) override { dropped("onAddParticipants"); }
    void requestParticipantsUpdates() override { dropped("requestParticipantsUpdates"); }
    void onMicrophoneEnable(bool) override { dropped("onMicrophoneEnable"); }
    void onAudioDeviceReset(bool) override { dropped("onAudioDeviceReset"); }
    bool isCallRunning() const override { return false; }
    SDK::CallId getCallId() const override { return {}; }
    calls::ParticipantKeyCommon getSelfParticipantKey() const override { return {}; }

private:
    static void dropped(const char* method) { qWarning().nospace() << "CoreUnavailableAdaptor::" << method << "(): " << kNoCore; }
};

class CoreUnavailableApiAdapter final : public ApiAdapter {
public:
    void hangupIncomingCall(std::shared_ptr<SDK::ContractsFactory>, const QString& callId,
                            calls::api::dozova::HangupIncomingReason reason) override
    {
        qWarning() << "CoreUnavailableApiAdapter::hangupIncomingCall():" << callId << "reason" << static_cast<int>(reason)
                   << "not sent," << kNoCore;
    }
    void setMetricsContractsFactory(std::shared_ptr<SDK::ContractsFactory>) override {}
    std::optional<std::pair<std::string, std::uint16_t>> getApiProxy() const override { return m_proxy; }
    void setApiProxy(std::string host, std::uint16_t port) override { m_proxy.emplace(std::move(host), port); }
    void resetApiProxy() override { m_proxy.reset(); }
    std::shared_ptr<CallsAdaptor> createCallsAdaptor(CallsAdaptorParams, CallsAdaptorCallbacks) override
    {
        return std::shared_ptr<CallsAdaptor>(new CoreUnavailableAdaptor, [](CallsAdaptor* adaptor) { adaptor->deleteLater(); });
    }

private:
    std::optional<std::pair<std::string, std::uint16_t>> m_proxy;
};

} // namespace

std::unique_ptr<ApiAdapter> makeCoreUnavailableApiAdapter() { return std::make_unique<CoreUnavailableApiAdapter>(); }

} // namespace qcalls

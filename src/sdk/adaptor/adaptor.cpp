#include <QDebug>
#include <QMetaObject>

#include "sdk/adaptor/api_adapter.h"
#include "sdk/adaptor/calls_adaptor_impl.h"

qcalls::CallsAdaptor::~CallsAdaptor() = default;

int qcalls::CallsAdaptor::registerParticipantKeyMetaType()
{
    static const int id = qRegisterMetaType<calls::ParticipantKeyCommon>("calls::ParticipantKeyCommon");
    return id;
}
ApiAdapter::~ApiAdapter() = default;

qcalls::CallsCore::~CallsCore() = default;

namespace qcalls {

namespace {

// The REST requests outside a call wait for the calls core's REST client; the adaptors are real.
class ApiAdapterImpl final : public ApiAdapter {
public:
    explicit ApiAdapterImpl(CallsCoreFactory coreFactory)
        : m_coreFactory(std::move(coreFactory))
    {
    }

    void hangupIncomingCall(std::shared_ptr<SDK::ContractsFactory>, const QString& callId,
                            calls::api::dozova::HangupIncomingReason reason) override
    {
        qWarning() << "ApiAdapter::hangupIncomingCall():" << callId << "reason" << static_cast<int>(reason)
                   << "not sent, the REST client is not reached from the SDK";
    }
    void setMetricsContractsFactory(std::shared_ptr<SDK::ContractsFactory>) override {}
    std::optional<std::pair<std::string, std::uint16_t>> getApiProxy() const override { return m_proxy; }
    void setApiProxy(std::string host, std::uint16_t port) override { m_proxy.emplace(std::move(host), port); }
    void resetApiProxy() override { m_proxy.reset(); }
    std::shared_ptr<CallsAdaptor> createCallsAdaptor(CallsAdaptorParams params, CallsAdaptorCallbacks callbacks) override
    {
        return CallsAdaptorImpl::create(m_coreFactory ? m_coreFactory() : nullptr, std::move(params), std::move(callbacks));
    }

private:
    CallsCoreFactory m_coreFactory;
    std::optional<std::pair<std::string, std::uint16_t>> m_proxy;
};

} // namespace

std::unique_ptr<ApiAdapter> makeApiAdapter(CallsCoreFactory coreFactory)
{
    return std::make_unique<ApiAdapterImpl>(std::move(coreFactory));
}

} // namespace qcalls

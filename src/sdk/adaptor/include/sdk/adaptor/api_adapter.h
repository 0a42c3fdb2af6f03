#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "sdk/adaptor/calls_adaptor.h"
#include "sdk/adaptor/calls_core.h"
#include "sdk/contracts/contracts_factory.h"

// The calls SDK's way into the calls core outside a call: REST requests, metrics and the making of
// per-call adaptors. Main thread.
class ApiAdapter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ApiAdapter() override;

    // Hangs an unanswered incoming call up through the REST API; nothing is reported back.
    virtual void hangupIncomingCall(std::shared_ptr<SDK::ContractsFactory> factory, const QString& callId,
                                    calls::api::dozova::HangupIncomingReason reason) = 0;
    // The metrics authorise their uploads through the factory's call auth provider from now on.
    virtual void setMetricsContractsFactory(std::shared_ptr<SDK::ContractsFactory> factory) = 0;

    virtual std::optional<std::pair<std::string, std::uint16_t>> getApiProxy() const = 0;
    virtual void setApiProxy(std::string host, std::uint16_t port) = 0;
    virtual void resetApiProxy() = 0;

    // The adaptor of one call connection; the last owner's release deletes it through the event loop.
    virtual std::shared_ptr<qcalls::CallsAdaptor> createCallsAdaptor(qcalls::CallsAdaptorParams params,
                                                                     qcalls::CallsAdaptorCallbacks callbacks) = 0;
};

namespace qcalls {

// Each call's adaptor drives a core from the factory; without one (an empty factory, or one that
// gives none) the call fails its initialisation with a text that says why. REST requests outside a
// call are logged and dropped.
std::unique_ptr<ApiAdapter> makeApiAdapter(CallsCoreFactory coreFactory);

} // namespace qcalls

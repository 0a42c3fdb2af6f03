#include "rpc/client.h"

#include "executor.h"
#include "log.h"
#include "operations.h"
#include "proto/link.grpc.pb.h"
#include "wire_types.h"
#include "result.h"
#include "transport.h"
#include "wire.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>

#include <chrono>

namespace calls::sdk {

using detail::log;

namespace {

template <class Notification>
Notification failure(std::int32_t code)
{
    Notification notification;
    notification.apiError = code;
    return notification;
}

template <>
DataNotification failure<DataNotification>(std::int32_t code)
{
    DataNotification notification;
    notification.error = code;
    return notification;
}

StatusNotification notificationOf(const wire::Status& message) { return detail::fromWire(grpc::Status::OK, message); }
CallNotification notificationOf(const wire::CallEvent& message) { return detail::fromWire(message); }
PartyNotification notificationOf(const wire::PartyEvent& message) { return detail::fromWire(message); }
DataNotification notificationOf(const wire::DataMessage& message) { return detail::fromWire(grpc::Status::OK, message); }

template <class Response>
void readAnswer(const grpc::Status& status, const wire::Reply& reply, Response& response)
{
    detail::readReply(status, reply, response);
}

void readAnswer(const grpc::Status& status, const wire::Status& reply, StatusNotification& response)
{
    response = detail::fromWire(status, reply);
}

void readAnswer(const grpc::Status& status, const wire::DataMessage& reply, DataNotification& response)
{
    response = detail::fromWire(status, reply);
}

} // namespace

// Owned by the Client alone and destroyed on its owner's thread: gRPC's threads and the callback
// tasks only borrow it, and stop() waits until every operation has let go.
class Client::Core {
public:
    explicit Core(const Config& config)
        : m_config(config)
    {
        detail::initGrpc();
        m_channel = detail::makeChannel(m_config);
        m_stub = wire::CallService::NewStub(m_channel);
        log(LogLevel::Info, "Client::Client(): dialling 127.0.0.1:{} with {}", m_config.port,
            detail::securityName(detail::securityFor(m_config, detail::Role::Client)));
    }

    void start() { m_operations.start(); }
    void stop() { m_operations.stop(m_executor); }
    void cancel(std::uint64_t id) { m_operations.cancel(id); }
    bool onCallbackThread() const { return m_executor.isCurrentThread(); }
    const Config& config() const { return m_config; }

    template <class Response, class WireRequest, class WireReply, class Invoke>
    std::uint64_t unary(const char* name, WireRequest request, Callback<Response> callback, Invoke invoke)
    {
        struct Call final : Operation {
            WireRequest request;
            WireReply reply;
            Callback<Response> callback;
        };
        auto call = std::make_shared<Call>();
        call->request = std::move(request);
        call->callback = std::move(callback);
        if (!m_operations.track(call, name))
            return 0;
        const detail::SerialExecutor::Issuing issuing;
        // The answer is handed over on the gRPC thread that completed the call, when the
        // executor is idle; the call itself (and the channel its context holds) ends on the
        // executor's thread: when a gRPC thread drops the last channel, gRPC joins that very thread.
        invoke(*m_stub->async(), &call->context, &call->request, &call->reply, [this, call](grpc::Status status) mutable {
            Response response;
            readAnswer(status, call->reply, response);
            m_executor.dispatch([this, call = std::move(call), response = std::move(response)]() mutable {
                if (!call->cancelled && call->callback)
                    call->callback(response);
                call->callback = nullptr;
                const std::uint64_t id = call->id;
                m_executor.post([call = std::move(call)] {});
                m_operations.release(id);
            });
        });
        return call->id;
    }

    template <class Notification, class WireMessage, class WireRequest, class Start>
    std::uint64_t stream(const char* name, WireRequest request, Callback<Notification> callback,
                         const std::optional<std::chrono::milliseconds>& timeToLive, Start start)
    {
        if (!callback) {
            log(LogLevel::Warning, "Client::{}(): a stream without a callback is not opened", name);
            return 0;
        }
        auto call = std::make_shared<StreamCall<Notification, WireMessage, WireRequest>>();
        call->request = std::move(request);
        call->callback = std::move(callback);
        call->core = this;
        call->name = name;
        if (!m_operations.track(call, name))
            return 0;
        // A lifetime of zero would end each new stream at once and make its owner spin.
        if (timeToLive && timeToLive->count() > 0)
            call->context.set_deadline(std::chrono::system_clock::now() + *timeToLive);
        call->self = call;
        const detail::SerialExecutor::Issuing issuing;
        start(*m_stub->async(), &call->context, &call->request, call.get());
        call->StartRead(&call->message);
        call->StartCall();
        return call->id;
    }

private:
    using Operation = detail::OperationBook::Operation;

    template <class Notification, class WireMessage, class WireRequest>
    struct StreamCall final : Operation, grpc::ClientReadReactor<WireMessage> {
        void OnReadDone(bool ok) override
        {
            if (!ok)
                return; // OnDone follows with the stream's status.
            auto notification = notificationOf(message);
            core->m_executor.dispatch([call = self, notification = std::move(notification)] {
                if (!call->cancelled)
                    call->callback(notification);
            });
            this->StartRead(&message);
        }

        void OnDone(const grpc::Status& status) override
        {
            Core* owner = core;
            owner->m_executor.dispatch([call = std::move(self), status, owner]() mutable {
                if (!call->cancelled && !status.ok()) {
                    log(LogLevel::Info, "Client::{}(): stream {} ended: {}", call->name, call->id, status.error_message());
                    call->callback(failure<Notification>(detail::resultCode(status)));
                }
                call->callback = nullptr;
                const std::uint64_t id = call->id;
                owner->m_executor.post([call = std::move(call)] {});
                owner->m_operations.release(id);
            });
        }

        WireRequest request;
        WireMessage message;
        Callback<Notification> callback;
        Core* core = nullptr;
        // Keeps the reactor alive until gRPC is done with it.
        std::shared_ptr<StreamCall> self;
        const char* name = "";
    };

    const Config m_config;
    std::shared_ptr<grpc::Channel> m_channel;
    std::unique_ptr<wire::CallService::Stub> m_stub;
    detail::OperationBook m_operations;
    // Last: joined first, while what its tasks touch still exists.
    detail::SerialExecutor m_executor{"Client"};
};

Client::Client(const Config& config)
    : m_core(std::make_unique<Core>(config))
{
}

Client::~Client() { detail::dispose(std::move(m_core)); }

void Client::start() { m_core->start(); }
void Client::stop() { m_core->stop(); }
void Client::cancelOperation(unsigned long id) { m_core->cancel(id); }

// Each request: its wire form, the stub method that carries it, and the answer it reads.
#define RUDIV_RPC_UNARY(Response, Method, name, argument)                                                                        \
    m_core->unary<Response, decltype(detail::toWire(argument)), wire::Reply>(                                                    \
        name, detail::toWire(argument), std::move(callback),                                                                     \
        [](auto& async, auto* context, auto* request, auto* reply, auto done) {                                                  \
            async.Method(context, request, reply, std::move(done));                                                              \
        })

std::uint64_t Client::getInternalParams(GetInternalParamsArgs args, Callback<GetInternalParamsResponse> callback)
{
    return RUDIV_RPC_UNARY(GetInternalParamsResponse, GetInternalParams, "getInternalParams", args);
}

std::uint64_t Client::login(LoginArgs args, Callback<LoginResponse> callback)
{
    return RUDIV_RPC_UNARY(LoginResponse, Login, "login", args);
}

std::uint64_t Client::logout(LogoutArgs args, Callback<LogoutResponse> callback)
{
    return RUDIV_RPC_UNARY(LogoutResponse, Logout, "logout", args);
}

std::uint64_t Client::startEmptyCall(StartEmptyCallArgs args, Callback<StartCallResponse> callback)
{
    return RUDIV_RPC_UNARY(StartCallResponse, StartCall, "startEmptyCall", args);
}

std::uint64_t Client::startCallToUser(StartCallToPeerArgs args, Callback<StartCallResponse> callback)
{
    return RUDIV_RPC_UNARY(StartCallResponse, StartCall, "startCallToUser", args);
}

std::uint64_t Client::startCallByLink(StartCallByLinkArgs args, Callback<StartCallResponse> callback)
{
    return RUDIV_RPC_UNARY(StartCallResponse, StartCall, "startCallByLink", args);
}

std::uint64_t Client::startCallWithFastFailure(StartCallWithFastFailureArgs args, Callback<StartCallResponse> callback)
{
    return RUDIV_RPC_UNARY(StartCallResponse, StartCall, "startCallWithFastFailure", args);
}

std::uint64_t Client::changeMyMedia(ChangeMyMediaArgs args, Callback<ChangeMyMediaResponse> callback)
{
    return RUDIV_RPC_UNARY(ChangeMyMediaResponse, ChangeMyMedia, "changeMyMedia", args);
}

std::uint64_t Client::changeMediaSettings(ChangeMediaSettingsArgs args, Callback<ChangeMediaSettingsResponse> callback)
{
    return RUDIV_RPC_UNARY(ChangeMediaSettingsResponse, ChangeMediaSettings, "changeMediaSettings", args);
}

std::uint64_t Client::changeCallWindow(ChangeCallWindowArgs args, Callback<ChangeCallWindowResponse> callback)
{
    return RUDIV_RPC_UNARY(ChangeCallWindowResponse, ChangeCallWindow, "changeCallWindow", args);
}

std::uint64_t Client::changeVisiblePage(ChangeVisiblePageArgs args, Callback<ChangeVisiblePageResponse> callback)
{
    return RUDIV_RPC_UNARY(ChangeVisiblePageResponse, ChangeVisiblePage, "changeVisiblePage", args);
}

std::uint64_t Client::changeHandState(ChangeHandStateArgs args, Callback<ChangeHandStateResponse> callback)
{
    return RUDIV_RPC_UNARY(ChangeHandStateResponse, ChangeHandState, "changeHandState", args);
}

std::uint64_t Client::changeViewMode(ChangeViewModeArgs args, Callback<ChangeViewModeResponse> callback)
{
    return RUDIV_RPC_UNARY(ChangeViewModeResponse, ChangeViewMode, "changeViewMode", args);
}

std::uint64_t Client::holdCall(HoldCallArgs args, Callback<ChangeCallStateResponse> callback)
{
    return RUDIV_RPC_UNARY(ChangeCallStateResponse, HoldCall, "holdCall", args);
}

std::uint64_t Client::resumeCall(ResumeCallArgs args, Callback<ChangeCallStateResponse> callback)
{
    return RUDIV_RPC_UNARY(ChangeCallStateResponse, ResumeCall, "resumeCall", args);
}

std::uint64_t Client::endCall(EndCallArgs args, Callback<EndCallResponse> callback)
{
    return RUDIV_RPC_UNARY(EndCallResponse, EndCall, "endCall", args);
}

std::uint64_t Client::processIncomingCall(ProcessIncomingCallArgs args, Callback<ProcessIncomingCallResponse> callback)
{
    return RUDIV_RPC_UNARY(ProcessIncomingCallResponse, ProcessIncomingCall, "processIncomingCall", args);
}

std::uint64_t Client::pushConfig(PushConfigArgs args, Callback<PushConfigResponse> callback)
{
    return RUDIV_RPC_UNARY(PushConfigResponse, PushConfig, "pushConfig", args);
}

std::uint64_t Client::pushCallMetadata(PushCallMetadataArgs args, Callback<PushCallMetadataResponse> callback)
{
    return RUDIV_RPC_UNARY(PushCallMetadataResponse, PushCallMetadata, "pushCallMetadata", args);
}

std::uint64_t Client::sendDiagnosticsReport(SendDiagnosticsReportArgs args, Callback<SendDiagnosticsReportResponse> callback)
{
    return RUDIV_RPC_UNARY(SendDiagnosticsReportResponse, SendDiagnosticsReport, "sendDiagnosticsReport", args);
}

#undef RUDIV_RPC_UNARY

std::uint64_t Client::getStatus(GetStatusArgs, Callback<StatusNotification> callback)
{
    return m_core->unary<StatusNotification, wire::Empty, wire::Status>(
        "getStatus", wire::Empty{}, std::move(callback), [](auto& async, auto* context, auto* request, auto* reply, auto done) {
            async.GetStatus(context, request, reply, std::move(done));
        });
}

namespace {

std::uint64_t provideAnswer(Client::Core& core, wire::ProvideRequest request, Callback<DataNotification> callback);

} // namespace

std::uint64_t Client::provide(DataCallToken data, Callback<DataNotification> callback)
{
    return provideAnswer(*m_core, detail::toWire(data), std::move(callback));
}

std::uint64_t Client::provide(DataUsersInfo data, Callback<DataNotification> callback)
{
    return provideAnswer(*m_core, detail::toWire(data), std::move(callback));
}

std::uint64_t Client::provide(DataContactListPage data, Callback<DataNotification> callback)
{
    return provideAnswer(*m_core, detail::toWire(data), std::move(callback));
}

std::uint64_t Client::provide(DataContactListPageError data, Callback<DataNotification> callback)
{
    return provideAnswer(*m_core, detail::toWire(data), std::move(callback));
}

std::uint64_t Client::provide(DataContactListClosed data, Callback<DataNotification> callback)
{
    return provideAnswer(*m_core, detail::toWire(data), std::move(callback));
}

std::uint64_t Client::provide(DataUsersAvatars data, Callback<DataNotification> callback)
{
    return provideAnswer(*m_core, detail::toWire(data), std::move(callback));
}

namespace {

std::uint64_t provideAnswer(Client::Core& core, wire::ProvideRequest request, Callback<DataNotification> callback)
{
    return core.unary<DataNotification, wire::ProvideRequest, wire::DataMessage>(
        "provide", std::move(request), std::move(callback),
        [](auto& async, auto* context, auto* message, auto* reply, auto done) {
            async.Provide(context, message, reply, std::move(done));
        });
}

} // namespace

std::uint64_t Client::subscribeToStatusStream(StatusStreamArgs, Callback<StatusNotification> callback)
{
    return m_core->stream<StatusNotification, wire::Status>(
        "subscribeToStatusStream", wire::Empty{}, std::move(callback), m_core->config().statusStreamTimeToLive,
        [](auto& async, auto* context, auto* request, auto* reactor) { async.StatusStream(context, request, reactor); });
}

std::uint64_t Client::subscribeToCallStream(CallStreamArgs args, Callback<CallNotification> callback)
{
    return m_core->stream<CallNotification, wire::CallEvent>(
        "subscribeToCallStream", detail::toWire(args), std::move(callback), m_core->config().callSessionStreamTimeToLive,
        [](auto& async, auto* context, auto* request, auto* reactor) { async.CallStream(context, request, reactor); });
}

std::uint64_t Client::subscribeToPartyStream(PartyStreamArgs args, Callback<PartyNotification> callback)
{
    return m_core->stream<PartyNotification, wire::PartyEvent>(
        "subscribeToPartyStream", detail::toWire(args), std::move(callback), m_core->config().callSessionStreamTimeToLive,
        [](auto& async, auto* context, auto* request, auto* reactor) { async.PartyStream(context, request, reactor); });
}

std::uint64_t Client::setupDataChannel(Callback<DataNotification> callback)
{
    return m_core->stream<DataNotification, wire::DataMessage>(
        "setupDataChannel", wire::Empty{}, std::move(callback), m_core->config().dataStreamTimeToLive,
        [](auto& async, auto* context, auto* request, auto* reactor) { async.DataChannel(context, request, reactor); });
}

} // namespace calls::sdk

// The gRPC handlers of the service end: each reads its request and turns it into its event. The
// handlers read the bytes themselves, so that a malformed request gets an error that says so.
#include "server_core.h"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/impl/codegen/proto_utils.h>

namespace calls::sdk {

using detail::fromWire;

namespace {

using Raw = wire::CallService;
using RawService = Raw::WithRawCallbackMethod_GetInternalParams<
    Raw::WithRawCallbackMethod_Login<Raw::WithRawCallbackMethod_Logout<Raw::WithRawCallbackMethod_StartCall<
        Raw::WithRawCallbackMethod_ChangeMyMedia<Raw::WithRawCallbackMethod_ChangeMediaSettings<
            Raw::WithRawCallbackMethod_ChangeCallWindow<Raw::WithRawCallbackMethod_ChangeVisiblePage<
                Raw::WithRawCallbackMethod_ChangeHandState<Raw::WithRawCallbackMethod_ChangeViewMode<
                    Raw::WithRawCallbackMethod_HoldCall<Raw::WithRawCallbackMethod_ResumeCall<
                        Raw::WithRawCallbackMethod_EndCall<Raw::WithRawCallbackMethod_ProcessIncomingCall<
                            Raw::WithRawCallbackMethod_PushConfig<Raw::WithRawCallbackMethod_PushCallMetadata<
                                Raw::WithRawCallbackMethod_SendDiagnosticsReport<Raw::WithRawCallbackMethod_GetStatus<
                                    Raw::WithRawCallbackMethod_StatusStream<Raw::WithRawCallbackMethod_CallStream<
                                        Raw::WithRawCallbackMethod_PartyStream<Raw::WithRawCallbackMethod_DataChannel<
                                            Raw::WithRawCallbackMethod_Provide<Raw::Service>>>>>>>>>>>>>>>>>>>>>>>;

using Bytes = grpc::ByteBuffer;
using Context = grpc::CallbackServerContext;
using Unary = grpc::ServerUnaryReactor;
using Stream = grpc::ServerWriteReactor<grpc::ByteBuffer>;

template <class Message>
bool parse(const Bytes* raw, Message& message)
{
    if (!raw)
        return false;
    Bytes copy(*raw);
    return grpc::GenericDeserialize<grpc::ProtoBufferReader, Message>(&copy, &message).ok();
}

grpc::Status malformed(const char* name)
{
    detail::log(LogLevel::Warning, "Server::handle(): refused a malformed {} request", name);
    return detail::invalidRequest(fmt::format("the {} request is not a valid message", name));
}

Unary* finish(Context* context, const grpc::Status& status)
{
    Unary* reactor = context->DefaultReactor();
    reactor->Finish(status);
    return reactor;
}

Stream* refuseStream(const grpc::Status& status)
{
    Stream* reactor = nullptr;
    detail::StreamSink::create({}, &reactor)->finish(status);
    return reactor;
}

class CallService final : public RawService {
public:
    explicit CallService(Server::Core& core)
        : m_core(core)
    {
    }

    Unary* GetInternalParams(Context* context, const Bytes* raw, Bytes* response) override
    {
        wire::InternalParamsRequest request;
        if (!parse(raw, request))
            return finish(context, malformed("internal parameters"));
        const std::uint64_t id = m_core.issueActionId();
        return m_core.handleDeferred<GetInternalParamsRequestEvent>(context, response, "internal parameters",
                                                                    internalParamsKey(id), [&] { return fromWire(request, id); });
    }

    Unary* Login(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handle<LoginRequestEvent, wire::LoginRequest>(context, raw, response, "login");
    }

    Unary* Logout(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handle<LogoutRequestEvent, wire::LogoutRequest>(context, raw, response, "logout");
    }

    Unary* StartCall(Context* context, const Bytes* raw, Bytes* response) override
    {
        wire::StartCallRequest request;
        if (!parse(raw, request))
            return finish(context, malformed("new call"));
        return m_core.handle<NewCallRequestEvent>(context, response, "new call", [&](const std::string& requestId) {
            NewCallRequestEvent event = fromWire(request, requestId);
            m_core.registerCall(requestId, {}, true);
            return event;
        });
    }

    Unary* ChangeMyMedia(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handle<ChangeMyMediaRequestEvent, wire::ChangeMyMediaRequest>(context, raw, response, "change my media");
    }

    Unary* ChangeMediaSettings(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handle<ChangeMediaSettingsRequestEvent, wire::ChangeMediaSettingsRequest>(context, raw, response,
                                                                                         "change media settings");
    }

    Unary* ChangeCallWindow(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handle<ChangeCallWindowRequestEvent, wire::ChangeCallWindowRequest>(context, raw, response, "change call window");
    }

    Unary* ChangeVisiblePage(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handle<ChangeVisiblePageRequestEvent, wire::ChangeVisiblePageRequest>(context, raw, response,
                                                                                     "change visible page");
    }

    Unary* ChangeHandState(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handle<ChangeHandStateRequestEvent, wire::ChangeHandStateRequest>(context, raw, response, "change hand state");
    }

    Unary* ChangeViewMode(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handle<ChangeViewModeRequestEvent, wire::ChangeViewModeRequest>(context, raw, response, "change view mode");
    }

    Unary* HoldCall(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handleCallId<HoldCallRequestEvent>(context, raw, response, "hold call");
    }

    Unary* ResumeCall(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handleCallId<ResumeCallRequestEvent>(context, raw, response, "resume call");
    }

    Unary* EndCall(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handle<EndCallRequestEvent, wire::CallKeyArgs>(context, raw, response, "end call");
    }

    Unary* ProcessIncomingCall(Context* context, const Bytes* raw, Bytes* response) override
    {
        wire::ProcessIncomingCallRequest request;
        if (!parse(raw, request))
            return finish(context, malformed("incoming call action"));
        return m_core.handle<ProcessIncomingCallRequestEvent>(
            context, response, "incoming call action", [&](const std::string& requestId) {
                ProcessIncomingCallRequestEvent event = fromWire(request, requestId);
                // A decline follows a call the service knows of; only prepare and accept open one.
                const bool opens = event.action == IncomingCallAction::Prepare || event.action == IncomingCallAction::Accept;
                m_core.registerCall(requestId, event.callId, opens);
                return event;
            });
    }

    Unary* PushConfig(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handle<ConfigEvent, wire::PushConfigRequest>(context, raw, response, "configuration push");
    }

    Unary* PushCallMetadata(Context* context, const Bytes* raw, Bytes* response) override
    {
        return handle<CallMetadataEvent, wire::PushCallMetadataRequest>(context, raw, response, "call metadata push");
    }

    Unary* SendDiagnosticsReport(Context* context, const Bytes* raw, Bytes* response) override
    {
        wire::SendDiagnosticsReportRequest request;
        if (!parse(raw, request))
            return finish(context, malformed("diagnostics report"));
        const std::string requestId = m_core.issueRequestId();
        auto* reactor = m_core.handleDeferred<SendDiagnosticsReportRequestEvent>(
            context, response, "diagnostics report", diagnosticsKey(requestId), [&] { return fromWire(request, requestId); });
        return reactor;
    }

    Unary* GetStatus(Context* context, const Bytes*, Bytes* response) override
    {
        if (!m_core.serving())
            return finish(context, detail::notStarted());
        wire::Status status;
        m_core.fillStatus(status);
        *response = detail::encode(status);
        return finish(context, grpc::Status::OK);
    }

    Stream* StatusStream(Context*, const Bytes*) override
    {
        Stream* reactor = nullptr;
        m_core.addStatusSink(detail::StreamSink::create({.capacity = 2, .latestOnly = true}, &reactor));
        return reactor;
    }

    Stream* CallStream(Context*, const Bytes* raw) override
    {
        wire::CallStreamRequest request;
        if (!parse(raw, request))
            return refuseStream(malformed("call stream"));
        if ((!request.has_request_id() || request.request_id().empty()) && (!request.has_call_id() || request.call_id().empty()))
            return refuseStream(detail::invalidRequest("a call stream needs a request id or a call id"));
        Stream* reactor = nullptr;
        m_core.openCallStream(request, detail::StreamSink::create({}, &reactor));
        return reactor;
    }

    Stream* PartyStream(Context*, const Bytes* raw) override
    {
        wire::PartyStreamRequest request;
        if (!parse(raw, request))
            return refuseStream(malformed("parties stream"));
        if (request.call_id().empty())
            return refuseStream(detail::invalidRequest("a parties stream needs a call id"));
        Stream* reactor = nullptr;
        m_core.openPartyStream(request.call_id(), detail::StreamSink::create({}, &reactor));
        return reactor;
    }

    Stream* DataChannel(Context*, const Bytes*) override
    {
        Stream* reactor = nullptr;
        m_core.addDataSink(detail::StreamSink::create({}, &reactor));
        return reactor;
    }

    Unary* Provide(Context* context, const Bytes* raw, Bytes* response) override
    {
        wire::ProvideRequest request;
        if (!parse(raw, request))
            return finish(context, malformed("data answer"));
        return m_core.provide(context, request, response);
    }

private:
    template <class Event, class Request>
    Unary* handle(Context* context, const Bytes* raw, Bytes* response, const char* name)
    {
        Request request;
        if (!parse(raw, request))
            return finish(context, malformed(name));
        return m_core.handle<Event>(context, response, name,
                                    [&](const std::string& requestId) { return fromWire(request, requestId); });
    }

    template <class Event>
    Unary* handleCallId(Context* context, const Bytes* raw, Bytes* response, const char* name)
    {
        wire::CallIdRequest request;
        if (!parse(raw, request))
            return finish(context, malformed(name));
        return m_core.handle<Event>(context, response, name, [&](const std::string& requestId) {
            return Event{requestId, request.call_id()};
        });
    }

    Server::Core& m_core;
};

// Methods the link does not have, answered with their name rather than an empty error.
class UnknownMethods final : public grpc::CallbackGenericService {
public:
    grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* context) override
    {
        class Refusal final : public grpc::ServerGenericBidiReactor {
        public:
            explicit Refusal(const std::string& method)
            {
                detail::log(LogLevel::Warning, "Server::handle(): refused unknown method {}", method);
                Finish({grpc::StatusCode::UNIMPLEMENTED, fmt::format("the link has no method {}", method)});
            }
            void OnDone() override { delete this; }
        };
        return new Refusal(context->method());
    }
};

} // namespace

std::string internalParamsKey(std::uint64_t id) { return fmt::format("internal-params:{}", id); }
std::string diagnosticsKey(const std::string& requestId) { return "diagnostics:" + requestId; }

std::unique_ptr<grpc::Service> makeCallService(Server::Core& core) { return std::make_unique<CallService>(core); }
std::unique_ptr<grpc::CallbackGenericService> makeUnknownMethods() { return std::make_unique<UnknownMethods>(); }

} // namespace calls::sdk

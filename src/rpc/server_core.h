#pragma once

#include "call_registry.h"
#include "executor.h"
#include "log.h"
#include "proto/link.grpc.pb.h"
#include "wire_types.h"
#include "result.h"
#include "rpc/server.h"
#include "wire.h"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/server.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

namespace calls::sdk::detail {

template <class... Events>
class Subscribers {
public:
    template <class Event>
    void add(std::function<void(const Event&)> callback)
    {
        const std::lock_guard lock(m_mutex);
        std::get<List<Event>>(m_lists).push_back(std::move(callback));
    }

    template <class Event>
    bool any() const
    {
        const std::lock_guard lock(m_mutex);
        return !std::get<List<Event>>(m_lists).empty();
    }

    template <class Event>
    void publish(const Event& event) const
    {
        List<Event> callbacks;
        {
            const std::lock_guard lock(m_mutex);
            callbacks = std::get<List<Event>>(m_lists);
        }
        for (const auto& callback : callbacks) {
            if (callback)
                callback(event);
        }
    }

private:
    template <class Event>
    using List = std::vector<std::function<void(const Event&)>>;

    mutable std::mutex m_mutex;
    std::tuple<List<Events>...> m_lists;
};

using ServerSubscribers =
    Subscribers<LoginRequestEvent, LogoutRequestEvent, GetInternalParamsRequestEvent, ChangeMyMediaRequestEvent,
                ChangeVisiblePageRequestEvent, ChangeHandStateRequestEvent, ChangeViewModeRequestEvent, HoldCallRequestEvent,
                ResumeCallRequestEvent, EndCallRequestEvent, ChangeCallWindowRequestEvent, ChangeMediaSettingsRequestEvent,
                SendDiagnosticsReportRequestEvent, NewCallRequestEvent, ProcessIncomingCallRequestEvent, ConfigEvent,
                CallMetadataEvent, CallTokenDataEvent, UsersInfoDataEvent, UsersAvatarsDataEvent, ContactListPageDataEvent,
                ContactListPageErrorDataEvent, ContactListClosedDataEvent>;

// Request ids of the service's data requests, waiting for the messenger's answer. The answers do
// not repeat the id; they are paired by what they name (user, owner, session), first in first out.
class PendingRequestIds {
public:
    void add(const std::string& key, std::string requestId);
    std::optional<std::string> take(const std::string& key);
    std::optional<std::string> takeAll(const std::string& key);

private:
    std::map<std::string, std::deque<std::string>> m_ids;
};

using StatusSink = StreamSink;
using DataSink = StreamSink;

} // namespace calls::sdk::detail

namespace calls::sdk {

// An answer that the service gives later (internal parameters, diagnostics report). Whoever takes
// it out of the server's book answers it, once.
class PendingReply final : public grpc::ServerUnaryReactor {
public:
    PendingReply(Server::Core& core, std::string key, grpc::ByteBuffer* response)
        : m_core(core)
        , m_key(std::move(key))
        , m_response(response)
    {
    }

    wire::Reply& reply() { return m_reply; }
    void answer(const grpc::Status& status)
    {
        if (status.ok())
            *m_response = detail::encode(m_reply);
        Finish(status);
    }
    void OnCancel() override;
    void OnDone() override { delete this; }

private:
    // The server outlives its calls: stopping it waits for every one of them.
    Server::Core& m_core;
    std::string m_key;
    grpc::ByteBuffer* m_response;
    wire::Reply m_reply;
};

class Server::Core {
public:
    explicit Core(const Config& config);
    ~Core();

    void start();
    void stop();
    std::uint16_t port() const { return m_port; }

    template <class Event>
    void subscribe(std::function<void(const Event&)> callback)
    {
        m_subscribers.add(std::move(callback));
    }

    // ---- Used by the gRPC handlers ----

    bool serving() const { return m_serving.load(); }
    std::string issueRequestId();
    std::uint64_t issueActionId() { return m_actionSequence.fetch_add(1) + 1; }

    // Answers the request once the subscribers of its event have run. `build` makes the event
    // from the request id and may throw detail::BadRequest.
    template <class Event, class Build>
    grpc::ServerUnaryReactor* handle(grpc::CallbackServerContext* context, grpc::ByteBuffer* response, const char* name,
                                     Build&& build);

    // Like handle(), but the answer waits for the service (setApiResult, setDiagnosticsReportResult).
    template <class Event, class Build>
    grpc::ServerUnaryReactor* handleDeferred(grpc::CallbackServerContext* context, grpc::ByteBuffer* response, const char* name,
                                             std::string key, Build&& build);

    template <class Event>
    void dispatch(grpc::ServerUnaryReactor* reactor, const Event& event, const char* name);

    grpc::ServerUnaryReactor* provide(grpc::CallbackServerContext* context, const wire::ProvideRequest& request,
                                      grpc::ByteBuffer* response);

    void fillStatus(wire::Status& status);
    void addStatusSink(const std::shared_ptr<detail::StatusSink>& sink);
    void addDataSink(const std::shared_ptr<detail::DataSink>& sink);
    void openCallStream(const wire::CallStreamRequest& request, const std::shared_ptr<detail::CallSink>& sink);
    void openPartyStream(const std::string& callId, const std::shared_ptr<detail::PartySink>& sink);
    // A request about a call: a call id already known gains the request id; otherwise a record is
    // made when asked, before anyone can subscribe to it.
    void registerCall(const std::string& requestId, const std::string& callId, bool createIfMissing);

    // ---- Used by Server's notification operations ----

    std::mutex& mutex() { return m_mutex; }
    detail::CallRegistry& calls() { return m_calls; }
    // Call with the mutex held after a change of the status.
    void publishStatusLocked();
    // Call with the mutex held after a call gained an id or ended.
    void publishActiveCallsLocked();
    void sendDataRequest(wire::DataRequest request);
    PendingReply* takePending(const std::string& key);

    bool m_healthy = false;
    std::set<std::string> m_loggedUsers;
    std::map<MediaDeviceType, std::vector<MediaDeviceInfo>> m_devices;
    std::optional<VolumeInfo> m_volume;
    std::optional<DisplayMode> m_displayMode;
    std::optional<CaptureState> m_captureState;
    std::optional<std::string> m_internalParams;
    detail::PendingRequestIds m_tokenRequests;
    detail::PendingRequestIds m_usersInfoRequests;
    detail::PendingRequestIds m_avatarRequests;
    detail::PendingRequestIds m_contactListRequests;

private:
    wire::Status statusLocked() const;
    template <class Event, class Build>
    grpc::ServerUnaryReactor* deliverAnswer(grpc::ServerUnaryReactor* reactor, const char* name, Build&& build);

    const Config m_config;
    std::uint32_t m_instanceTag = 0;
    std::atomic<std::uint64_t> m_requestSequence{0};
    std::atomic<std::uint64_t> m_actionSequence{0};
    std::atomic<bool> m_serving{false};
    bool m_started = false;
    bool m_stopped = false;
    std::uint16_t m_port = 0;
    detail::ServerSubscribers m_subscribers;

    std::mutex m_mutex;
    detail::CallRegistry m_calls;
    std::set<std::string> m_publishedActiveCalls;
    std::vector<std::shared_ptr<detail::StatusSink>> m_statusSinks;
    std::vector<std::shared_ptr<detail::DataSink>> m_dataSinks;
    std::deque<wire::DataMessage> m_bufferedData;
    std::unordered_map<std::string, PendingReply*> m_pending;

    std::unique_ptr<grpc::Service> m_service;
    std::unique_ptr<grpc::CallbackGenericService> m_unknownMethods;
    std::unique_ptr<grpc::Server> m_server;
    // Last: it is joined first, while everything its tasks touch still exists.
    detail::SerialExecutor m_executor{"Server"};
};

std::unique_ptr<grpc::Service> makeCallService(Server::Core& core);
std::unique_ptr<grpc::CallbackGenericService> makeUnknownMethods();
// Keys of the answers the service gives later.
std::string internalParamsKey(std::uint64_t id);
std::string diagnosticsKey(const std::string& requestId);

template <class Event, class Build>
grpc::ServerUnaryReactor* Server::Core::handle(grpc::CallbackServerContext* context, grpc::ByteBuffer* response, const char* name,
                                               Build&& build)
{
    grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
    if (!serving()) {
        reactor->Finish(detail::notStarted());
        return reactor;
    }
    if (!m_subscribers.any<Event>()) {
        detail::log(LogLevel::Warning, "Server::handle(): nobody takes {} requests", name);
        reactor->Finish({grpc::StatusCode::UNIMPLEMENTED, fmt::format("the service does not take {} requests", name)});
        return reactor;
    }
    std::string requestId = issueRequestId();
    std::optional<Event> event;
    try {
        event.emplace(build(requestId));
    } catch (const detail::BadRequest& error) {
        detail::log(LogLevel::Warning, "Server::handle(): refused a {} request: {}", name, error.what());
        reactor->Finish(detail::invalidRequest(error.what()));
        return reactor;
    }
    wire::Reply reply;
    reply.set_request_id(requestId);
    *response = detail::encode(reply);
    m_executor.dispatch([this, reactor, event = std::move(*event), name] { dispatch(reactor, event, name); });
    return reactor;
}

template <class Event, class Build>
grpc::ServerUnaryReactor* Server::Core::handleDeferred(grpc::CallbackServerContext* context, grpc::ByteBuffer* response,
                                                       const char* name, std::string key, Build&& build)
{
    auto* reactor = new PendingReply(*this, key, response);
    if (!serving()) {
        reactor->Finish(detail::notStarted());
        return reactor;
    }
    if (!m_subscribers.any<Event>()) {
        reactor->Finish({grpc::StatusCode::UNIMPLEMENTED, fmt::format("the service does not take {} requests", name)});
        return reactor;
    }
    std::optional<Event> event;
    try {
        event.emplace(build());
    } catch (const detail::BadRequest& error) {
        detail::log(LogLevel::Warning, "Server::handleDeferred(): refused a {} request: {}", name, error.what());
        reactor->Finish(detail::invalidRequest(error.what()));
        return reactor;
    }
    {
        const std::lock_guard lock(m_mutex);
        // Answers the service never gives must not pile up.
        if (m_pending.size() >= 256) {
            reactor->Finish({grpc::StatusCode::RESOURCE_EXHAUSTED, "too many requests wait for the service"});
            return reactor;
        }
        m_pending.emplace(key, reactor);
    }
    m_executor.dispatch([this, event = std::move(*event), name, key = std::move(key)] {
        if (!serving())
            return; // stop() answered it.
        try {
            m_subscribers.publish(event);
        } catch (const std::exception& error) {
            detail::log(LogLevel::Warning, "Server::dispatch(): a subscriber failed a {} request: {}", name, error.what());
            // Unless the service answered before it threw.
            if (PendingReply* pending = takePending(key))
                pending->answer(detail::serviceFailure("the service failed the request"));
        }
    });
    return reactor;
}

template <class Event>
void Server::Core::dispatch(grpc::ServerUnaryReactor* reactor, const Event& event, const char* name)
{
    if (!serving()) {
        reactor->Finish(detail::serviceStopping());
        return;
    }
    try {
        m_subscribers.publish(event);
    } catch (const std::exception& error) {
        detail::log(LogLevel::Warning, "Server::dispatch(): a subscriber failed a {} request: {}", name, error.what());
        reactor->Finish(detail::serviceFailure("the service failed the request"));
        return;
    }
    reactor->Finish(grpc::Status::OK);
}

} // namespace calls::sdk

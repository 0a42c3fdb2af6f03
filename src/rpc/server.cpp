#include "server_core.h"
#include "transport.h"

#include <grpcpp/server_builder.h>

#include <chrono>
#include <random>
#include <stdexcept>

namespace calls::sdk {

using detail::CallRecord;
using detail::CallRegistry;
using detail::log;

namespace {

// An orderly stop lets queued notifications leave; a subscriber that does not read is cut off.
constexpr auto kShutdownGrace = std::chrono::seconds(2);
// Data requests asked while no messenger listens, kept for the first one that does.
constexpr std::size_t kMaxBufferedDataRequests = 256;
constexpr std::size_t kMaxPendingIdsPerKey = 64;
constexpr std::size_t kMaxPendingKeys = 256;

void setDevices(const std::map<MediaDeviceType, std::vector<MediaDeviceInfo>>& devices, MediaDeviceType type,
                google::protobuf::RepeatedPtrField<std::string>* names, wire::DeviceList* (wire::Status::*list)(),
                wire::Status& status)
{
    const auto found = devices.find(type);
    if (found == devices.end())
        return;
    wire::DeviceList& out = *(status.*list)();
    for (const MediaDeviceInfo& device : found->second) {
        *out.add_items() = detail::toWire(device);
        if (names)
            names->Add(std::string(device.name));
    }
}

} // namespace

// ---- detail::PendingRequestIds ----

void detail::PendingRequestIds::add(const std::string& key, std::string requestId)
{
    if (m_ids.size() >= kMaxPendingKeys && !m_ids.contains(key))
        m_ids.erase(m_ids.begin());
    auto& ids = m_ids[key];
    if (ids.size() >= kMaxPendingIdsPerKey)
        ids.pop_front();
    ids.push_back(std::move(requestId));
}

std::optional<std::string> detail::PendingRequestIds::take(const std::string& key)
{
    const auto found = m_ids.find(key);
    if (found == m_ids.end())
        return std::nullopt;
    std::string id = std::move(found->second.front());
    found->second.pop_front();
    if (found->second.empty())
        m_ids.erase(found);
    return id;
}

std::optional<std::string> detail::PendingRequestIds::takeAll(const std::string& key)
{
    auto id = take(key);
    m_ids.erase(key);
    return id;
}

// ---- PendingReply ----

void PendingReply::OnCancel()
{
    // Whoever takes the entry answers; the service's late answer then finds nothing.
    if (m_core.takePending(m_key))
        answer(grpc::Status::CANCELLED);
}

// ---- Server::Core ----

Server::Core::Core(const Config& config)
    : m_config(config)
{
    detail::initGrpc();
    m_instanceTag = std::random_device{}();
    m_service = makeCallService(*this);
    m_unknownMethods = makeUnknownMethods();

    grpc::ServerBuilder builder;
    int selectedPort = 0;
    const detail::Security security = detail::configureServer(builder, m_config, &selectedPort);
    builder.RegisterService(m_service.get());
    builder.RegisterCallbackGenericService(m_unknownMethods.get());
    m_server = builder.BuildAndStart();
    if (!m_server || selectedPort <= 0)
        throw std::runtime_error(detail::listenFailure(m_config));
    m_port = static_cast<std::uint16_t>(selectedPort);
    log(LogLevel::Info, "Server::Server(): listening on 127.0.0.1:{} with {}", m_port, detail::securityName(security));
}

Server::Core::~Core()
{
    try {
        stop();
    } catch (const std::exception& error) {
        log(LogLevel::Critical, "Server::~Server(): {}", error.what());
    }
}

void Server::Core::start()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_started || m_stopped) {
            log(LogLevel::Warning, "Server::start(): already {}", m_stopped ? "stopped" : "started");
            return;
        }
        m_started = true;
    }
    m_serving.store(true);
    log(LogLevel::Info, "Server::start(): serving on port {}", m_port);
}

void Server::Core::stop()
{
    if (m_executor.isCurrentThread())
        throw std::logic_error("Server::stop() called from one of its own subscribers");
    std::vector<PendingReply*> pending;
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        m_serving.store(false);
        const grpc::Status stopping = detail::serviceStopping();
        for (const auto& sink : m_statusSinks)
            sink->finish(stopping);
        for (const auto& sink : m_dataSinks)
            sink->finish(stopping);
        m_statusSinks.clear();
        m_dataSinks.clear();
        m_calls.finishAll(stopping);
        for (auto& [key, reply] : m_pending)
            pending.push_back(reply);
        m_pending.clear();
    }
    for (PendingReply* reply : pending)
        reply->answer(detail::serviceStopping());
    m_server->Shutdown(std::chrono::system_clock::now() + kShutdownGrace);
    log(LogLevel::Info, "Server::stop(): stopped serving on port {}", m_port);
}

std::string Server::Core::issueRequestId()
{
    // The tag keeps ids of an earlier service process from naming calls of this one.
    return fmt::format("{:08x}-{}", m_instanceTag, m_requestSequence.fetch_add(1) + 1);
}

PendingReply* Server::Core::takePending(const std::string& key)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_pending.find(key);
    if (found == m_pending.end())
        return nullptr;
    PendingReply* reply = found->second;
    m_pending.erase(found);
    return reply;
}

wire::Status Server::Core::statusLocked() const
{
    wire::Status status;
    status.set_health(m_healthy ? 1 : 0);
    for (const std::string& user : m_loggedUsers)
        status.add_logged_users(user);
    for (const std::string& call : m_publishedActiveCalls)
        status.add_active_calls(call);
    setDevices(m_devices, MediaDeviceType::Microphone, status.mutable_microphones(), &wire::Status::mutable_microphones_v2,
               status);
    setDevices(m_devices, MediaDeviceType::Speaker, status.mutable_speakers(), &wire::Status::mutable_speakers_v2, status);
    setDevices(m_devices, MediaDeviceType::Camera, status.mutable_cameras(), &wire::Status::mutable_cameras_v2, status);
    setDevices(m_devices, MediaDeviceType::Display, nullptr, &wire::Status::mutable_displays_v2, status);
    if (m_volume)
        *status.mutable_speaker_volume() = detail::toWire(*m_volume);
    if (m_displayMode)
        status.set_display_mode(static_cast<std::uint32_t>(*m_displayMode));
    if (m_captureState)
        status.set_screen_capture_state(static_cast<std::int32_t>(*m_captureState));
    if (m_internalParams)
        status.set_internal_params(*m_internalParams);
    return status;
}

void Server::Core::fillStatus(wire::Status& status)
{
    const std::lock_guard lock(m_mutex);
    status = statusLocked();
}

void Server::Core::publishStatusLocked()
{
    std::erase_if(m_statusSinks, [](const auto& sink) { return sink->closed(); });
    if (m_statusSinks.empty())
        return;
    const wire::Status status = statusLocked();
    for (const auto& sink : m_statusSinks)
        sink->push(status);
}

void Server::Core::publishActiveCallsLocked()
{
    std::set<std::string> active = m_calls.activeCallIds();
    if (active == m_publishedActiveCalls)
        return;
    m_publishedActiveCalls = std::move(active);
    publishStatusLocked();
}

void Server::Core::addStatusSink(const std::shared_ptr<detail::StatusSink>& sink)
{
    const std::lock_guard lock(m_mutex);
    if (!serving()) {
        sink->finish(detail::notStarted());
        return;
    }
    sink->push(statusLocked());
    m_statusSinks.push_back(sink);
}

void Server::Core::addDataSink(const std::shared_ptr<detail::DataSink>& sink)
{
    const std::lock_guard lock(m_mutex);
    if (!serving()) {
        sink->finish(detail::notStarted());
        return;
    }
    for (wire::DataMessage& message : m_bufferedData)
        sink->push(std::move(message));
    m_bufferedData.clear();
    m_dataSinks.push_back(sink);
}

void Server::Core::sendDataRequest(wire::DataRequest request)
{
    wire::DataMessage message;
    *message.mutable_request() = std::move(request);
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_dataSinks, [](const auto& sink) { return sink->closed(); });
    if (m_dataSinks.empty()) {
        if (m_bufferedData.size() >= kMaxBufferedDataRequests) {
            log(LogLevel::Warning, "Server::sendDataRequest(): no data channel; dropping the oldest kept request");
            m_bufferedData.pop_front();
        }
        m_bufferedData.push_back(std::move(message));
        return;
    }
    for (const auto& sink : m_dataSinks)
        sink->push(message);
}

void Server::Core::openCallStream(const wire::CallStreamRequest& request, const std::shared_ptr<detail::CallSink>& sink)
{
    const bool byRequest = request.has_request_id() && !request.request_id().empty();
    const bool byCall = request.has_call_id() && !request.call_id().empty();
    const std::lock_guard lock(m_mutex);
    if (!serving()) {
        sink->finish(detail::notStarted());
        return;
    }
    CallRecord* record = byRequest ? m_calls.findByRequestId(request.request_id()) : nullptr;
    if (!record && byCall)
        record = m_calls.findByCallId(request.call_id());
    if (!record) {
        wire::CallEvent notFound;
        if (byRequest)
            notFound.set_request_id(request.request_id());
        if (byCall)
            notFound.set_call_id(request.call_id());
        notFound.mutable_not_found();
        sink->push(std::move(notFound));
        sink->finish(grpc::Status::OK);
        return;
    }
    CallRegistry::replay(*record, sink, !byRequest);
}

void Server::Core::openPartyStream(const std::string& callId, const std::shared_ptr<detail::PartySink>& sink)
{
    const std::lock_guard lock(m_mutex);
    if (!serving()) {
        sink->finish(detail::notStarted());
        return;
    }
    CallRecord* record = m_calls.resolve(std::nullopt, callId);
    CallRegistry::replayParties(*record, sink);
}

void Server::Core::registerCall(const std::string& requestId, const std::string& callId, bool createIfMissing)
{
    const std::lock_guard lock(m_mutex);
    if (!callId.empty()) {
        CallRecord* record = m_calls.findByCallId(callId);
        if (record && !record->ended()) {
            m_calls.addRequestId(*record, requestId);
            return;
        }
    }
    if (!createIfMissing)
        return;
    m_calls.create(requestId, callId);
    publishActiveCallsLocked();
}

// ---- Server ----

Server::Server(const Config& config)
    : m_core(std::make_unique<Core>(config))
{
}

// The core stops first, before the handlers that reach into it go away.
Server::~Server() = default;

void Server::start() { m_core->start(); }
void Server::stop() { m_core->stop(); }
std::uint16_t Server::getPort() const { return m_core->port(); }

void Server::subscribe(std::function<void(const LoginRequestEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const LogoutRequestEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const GetInternalParamsRequestEvent&)> callback)
{
    m_core->subscribe(std::move(callback));
}
void Server::subscribe(std::function<void(const ChangeMyMediaRequestEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const ChangeVisiblePageRequestEvent&)> callback)
{
    m_core->subscribe(std::move(callback));
}
void Server::subscribe(std::function<void(const ChangeHandStateRequestEvent&)> callback)
{
    m_core->subscribe(std::move(callback));
}
void Server::subscribe(std::function<void(const ChangeViewModeRequestEvent&)> callback)
{
    m_core->subscribe(std::move(callback));
}
void Server::subscribe(std::function<void(const HoldCallRequestEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const ResumeCallRequestEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const EndCallRequestEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const ChangeCallWindowRequestEvent&)> callback)
{
    m_core->subscribe(std::move(callback));
}
void Server::subscribe(std::function<void(const ChangeMediaSettingsRequestEvent&)> callback)
{
    m_core->subscribe(std::move(callback));
}
void Server::subscribe(std::function<void(const SendDiagnosticsReportRequestEvent&)> callback)
{
    m_core->subscribe(std::move(callback));
}
void Server::subscribe(std::function<void(const NewCallRequestEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const ProcessIncomingCallRequestEvent&)> callback)
{
    m_core->subscribe(std::move(callback));
}
void Server::subscribe(std::function<void(const ConfigEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const CallMetadataEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const CallTokenDataEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const UsersInfoDataEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const UsersAvatarsDataEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const ContactListPageDataEvent&)> callback) { m_core->subscribe(std::move(callback)); }
void Server::subscribe(std::function<void(const ContactListPageErrorDataEvent&)> callback)
{
    m_core->subscribe(std::move(callback));
}
void Server::subscribe(std::function<void(const ContactListClosedDataEvent&)> callback)
{
    m_core->subscribe(std::move(callback));
}

} // namespace calls::sdk

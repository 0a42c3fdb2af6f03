// The service's notifications: status, calls, parties and data requests.
#include "server_core.h"

#include <chrono>

namespace calls::sdk {

using detail::CallRecord;
using detail::CallRegistry;
using detail::log;

namespace {

std::int64_t nowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The service reports an answered request with an HTTP-style success code (200); 0 is success too.
bool isServiceSuccess(std::int64_t result) { return result == 0 || (result >= 200 && result < 300); }

// Runs `change` on the call the notification is about, under the server's lock.
template <class Change>
void updateCall(Server::Core& core, const char* operation, const std::optional<std::string>& requestId, const std::string& callId,
                bool create, Change&& change)
{
    const std::lock_guard lock(core.mutex());
    CallRecord* record = nullptr;
    if (create) {
        record = core.calls().resolve(requestId, callId);
    } else {
        if (requestId && !requestId->empty())
            record = core.calls().findByRequestId(*requestId);
        if (!record && !callId.empty())
            record = core.calls().findByCallId(callId);
    }
    if (!record) {
        log(LogLevel::Warning, "Server::{}(): no call known as request {} or call {}", operation, requestId.value_or("<none>"),
            callId);
        return;
    }
    if (record->ended()) {
        log(LogLevel::Debug, "Server::{}(): call {} has ended already", operation, record->callId);
        return;
    }
    change(*record);
    core.publishActiveCallsLocked();
}

wire::CallEvent endedEvent(CallTerminationSide side, std::optional<PostCallAction> action)
{
    wire::CallEvent event;
    event.mutable_ended()->set_termination_side(static_cast<std::int32_t>(side));
    if (action)
        event.mutable_ended()->set_post_call_action(static_cast<std::int32_t>(*action));
    return event;
}

std::optional<std::string> partiesRequestId(const std::string& callId, const std::string& reqId)
{
    return callId.empty() ? std::optional(reqId) : std::nullopt;
}

template <class Message>
void addIds(const std::vector<std::string>& ids, Message& message)
{
    for (const std::string& id : ids)
        message.add_user_ids(id);
}

} // namespace

// ---- Answers of the messenger to data requests ----

template <class Event, class Build>
grpc::ServerUnaryReactor* Server::Core::deliverAnswer(grpc::ServerUnaryReactor* reactor, const char* name, Build&& build)
{
    if (!m_subscribers.any<Event>()) {
        log(LogLevel::Warning, "Server::provide(): nobody takes {} answers", name);
        reactor->Finish({grpc::StatusCode::UNIMPLEMENTED, fmt::format("the service does not take {} answers", name)});
        return reactor;
    }
    Event event;
    {
        const std::lock_guard lock(m_mutex);
        event = build();
    }
    m_executor.dispatch([this, reactor, event = std::move(event), name] { dispatch(reactor, event, name); });
    return reactor;
}

grpc::ServerUnaryReactor* Server::Core::provide(grpc::CallbackServerContext* context, const wire::ProvideRequest& request,
                                                grpc::ByteBuffer* response)
{
    grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
    if (!serving()) {
        reactor->Finish(detail::notStarted());
        return reactor;
    }
    *response = detail::encode(wire::DataMessage{});
    switch (request.answer_case()) {
    case wire::ProvideRequest::kCallToken:
        return deliverAnswer<CallTokenDataEvent>(reactor, "call token", [&] {
            return detail::fromWire(request.call_token(), m_tokenRequests.take(request.call_token().user_id()));
        });
    case wire::ProvideRequest::kUsersInfo:
        return deliverAnswer<UsersInfoDataEvent>(reactor, "users info", [&] {
            return detail::fromWire(request.users_info(), m_usersInfoRequests.take(request.users_info().owner_id()));
        });
    case wire::ProvideRequest::kUsersAvatars:
        return deliverAnswer<UsersAvatarsDataEvent>(
            reactor, "users avatars", [&] { return detail::fromWire(request.users_avatars(), m_avatarRequests.take({})); });
    case wire::ProvideRequest::kContactListPage:
        return deliverAnswer<ContactListPageDataEvent>(reactor, "contact list page", [&] {
            const auto& page = request.contact_list_page();
            return detail::fromWire(page, m_contactListRequests.take(page.session_id()));
        });
    case wire::ProvideRequest::kContactListPageError:
        return deliverAnswer<ContactListPageErrorDataEvent>(reactor, "contact list page error", [&] {
            const auto& error = request.contact_list_page_error();
            return detail::fromWire(error, m_contactListRequests.take(error.session_id()));
        });
    case wire::ProvideRequest::kContactListClosed:
        return deliverAnswer<ContactListClosedDataEvent>(reactor, "contact list closed", [&] {
            const auto& closed = request.contact_list_closed();
            return detail::fromWire(closed, m_contactListRequests.takeAll(closed.session_id()));
        });
    case wire::ProvideRequest::ANSWER_NOT_SET:
        break;
    }
    log(LogLevel::Warning, "Server::provide(): refused an answer that names no kind");
    reactor->Finish(detail::invalidRequest("the answer names no kind of data"));
    return reactor;
}

// ---- Status ----

void Server::setHealthy(bool healthy)
{
    log(LogLevel::Debug, "Server::setHealthy(): {}", healthy);
    const std::lock_guard lock(m_core->mutex());
    m_core->m_healthy = healthy;
    m_core->publishStatusLocked();
}

void Server::setInternalParams(std::string parameters)
{
    log(LogLevel::Debug, "Server::setInternalParams(): {} bytes", parameters.size());
    const std::lock_guard lock(m_core->mutex());
    m_core->m_internalParams = std::move(parameters);
    m_core->publishStatusLocked();
}

void Server::setApiResult(std::uint64_t id, std::int64_t result, std::optional<std::string> parameters)
{
    PendingReply* pending = m_core->takePending(internalParamsKey(id));
    if (!pending) {
        log(LogLevel::Debug, "Server::setApiResult(): no request {} waits for an answer", id);
        return;
    }
    log(LogLevel::Debug, "Server::setApiResult(): answering request {} with result {}", id, result);
    wire::Reply& reply = pending->reply();
    if (!isServiceSuccess(result)) {
        reply.set_rejected(true);
        reply.set_error_code(result);
    }
    if (parameters)
        reply.set_internal_params(std::move(*parameters));
    pending->answer(grpc::Status::OK);
}

void Server::setDiagnosticsReportResult(std::string reqId, DiagnosticsReportError resultCode, std::optional<std::string> message)
{
    PendingReply* pending = m_core->takePending(diagnosticsKey(reqId));
    if (!pending) {
        log(LogLevel::Debug, "Server::setDiagnosticsReportResult(): no request {} waits for an answer", reqId);
        return;
    }
    wire::Reply& reply = pending->reply();
    reply.set_diagnostics_result(static_cast<std::int32_t>(resultCode));
    if (resultCode != DiagnosticsReportError::Sent) {
        reply.set_rejected(true);
        reply.set_error_code(static_cast<std::int64_t>(resultCode));
    }
    if (message)
        reply.set_message(std::move(*message));
    pending->answer(grpc::Status::OK);
}

void Server::setUserLoggedIn(std::optional<std::string> reqId, std::string userId)
{
    log(LogLevel::Debug, "Server::setUserLoggedIn(): user {}, request {}", userId, reqId.value_or("<none>"));
    const std::lock_guard lock(m_core->mutex());
    m_core->m_loggedUsers.insert(std::move(userId));
    m_core->publishStatusLocked();
}

void Server::setUserLoggedOut(std::optional<std::string> reqId, std::string userId)
{
    log(LogLevel::Debug, "Server::setUserLoggedOut(): user {}, request {}", userId, reqId.value_or("<none>"));
    const std::lock_guard lock(m_core->mutex());
    m_core->m_loggedUsers.erase(userId);
    m_core->publishStatusLocked();
}

void Server::setMediaDeviceAdded(MediaDeviceType type, MediaDeviceInfo device)
{
    const std::lock_guard lock(m_core->mutex());
    auto& devices = m_core->m_devices[type];
    const auto known =
        std::find_if(devices.begin(), devices.end(), [&](const MediaDeviceInfo& item) { return item.id == device.id; });
    if (known != devices.end())
        *known = std::move(device);
    else
        devices.push_back(std::move(device));
    m_core->publishStatusLocked();
}

void Server::setMediaDeviceRemoved(MediaDeviceType type, std::string deviceId)
{
    const std::lock_guard lock(m_core->mutex());
    std::erase_if(m_core->m_devices[type], [&](const MediaDeviceInfo& item) { return item.id == deviceId; });
    m_core->publishStatusLocked();
}

void Server::setMediaDevices(MediaDeviceType type, std::vector<MediaDeviceInfo> devices)
{
    const std::lock_guard lock(m_core->mutex());
    m_core->m_devices[type] = std::move(devices);
    m_core->publishStatusLocked();
}

void Server::setScreenCaptureState(CaptureState state)
{
    const std::lock_guard lock(m_core->mutex());
    m_core->m_captureState = state;
    m_core->publishStatusLocked();
}

void Server::setSpeakerVolume(VolumeInfo volume)
{
    const std::lock_guard lock(m_core->mutex());
    m_core->m_volume = volume;
    m_core->publishStatusLocked();
}

void Server::setDisplayMode(DisplayMode mode)
{
    const std::lock_guard lock(m_core->mutex());
    m_core->m_displayMode = mode;
    m_core->publishStatusLocked();
}

// ---- Calls ----

void Server::setCallFailed(std::optional<std::string> reqId, std::int64_t errorCode)
{
    updateCall(*m_core, "setCallFailed", reqId, {}, true, [&](CallRecord& record) {
        wire::CallEvent event;
        event.set_error_code(errorCode);
        event.mutable_failed();
        CallRegistry::end(record, std::move(event));
    });
}

void Server::setCallFailedWithPostmortem(std::optional<std::string> reqId, std::int64_t errorCode)
{
    updateCall(*m_core, "setCallFailedWithPostmortem", reqId, {}, true, [&](CallRecord& record) {
        record.state.sessionState = CallSessionState::PostCall;
        record.errorCode = errorCode;
        CallRegistry::publishState(record);
    });
}

void Server::setCallStarted(std::optional<std::string> reqId, std::string callId, CallSessionState state)
{
    updateCall(*m_core, "setCallStarted", reqId, callId, true, [&](CallRecord& record) {
        record.state.sessionState = state;
        CallRegistry::publishState(record);
    });
}

void Server::setCallSessionState(std::optional<std::string> reqId, std::string callId, CallSessionState state)
{
    updateCall(*m_core, "setCallSessionState", reqId, callId, true, [&](CallRecord& record) {
        record.state.sessionState = state;
        CallRegistry::publishState(record);
    });
}

void Server::setCallAccepted(std::string callId)
{
    updateCall(*m_core, "setCallAccepted", std::nullopt, callId, true, [&](CallRecord& record) {
        record.state.accepted = true;
        // The call's start time is when it was accepted; it is set once.
        if (!record.state.startTs)
            record.state.startTs = nowMilliseconds();
        CallRegistry::publishState(record);
    });
}

void Server::setCallJoinLink(std::string callId, std::string link)
{
    updateCall(*m_core, "setCallJoinLink", std::nullopt, callId, true, [&](CallRecord& record) {
        record.state.joinLink = std::move(link);
        CallRegistry::publishState(record);
    });
}

void Server::setCallTileGroupInfo(std::string callId, std::optional<TileGroupInfo> list, std::optional<TileGroupInfo> grid)
{
    if (!list && !grid)
        return;
    updateCall(*m_core, "setCallTileGroupInfo", std::nullopt, callId, true, [&](CallRecord& record) {
        if (list)
            record.state.listTileGroup = list;
        if (grid)
            record.state.gridTileGroup = grid;
        CallRegistry::publishState(record);
    });
}

void Server::setCallHandState(std::string callId, HandState state)
{
    updateCall(*m_core, "setCallHandState", std::nullopt, callId, true, [&](CallRecord& record) {
        record.state.handState = state;
        CallRegistry::publishState(record);
    });
}

void Server::setCallViewMode(std::string callId, ViewMode mode)
{
    updateCall(*m_core, "setCallViewMode", std::nullopt, callId, true, [&](CallRecord& record) {
        record.state.viewMode = mode;
        CallRegistry::publishState(record);
    });
}

void Server::setCallOnHold(std::string callId, bool holdByMe)
{
    updateCall(*m_core, "setCallOnHold", std::nullopt, callId, true, [&](CallRecord& record) {
        record.state.holdState = holdByMe ? 2 : 1;
        CallRegistry::publishState(record);
    });
}

void Server::setCallResumed(std::string callId)
{
    updateCall(*m_core, "setCallResumed", std::nullopt, callId, true, [&](CallRecord& record) {
        record.state.holdState = 0;
        CallRegistry::publishState(record);
    });
}

void Server::setCallMediaState(std::optional<std::string> reqId, std::string callId, MediaDeviceType type, bool enabled)
{
    updateCall(*m_core, "setCallMediaState", reqId, callId, true, [&](CallRecord& record) {
        MediaState media = record.state.mediaState.value_or(MediaState{});
        switch (type) {
        case MediaDeviceType::Microphone:
            media.microphone = enabled;
            break;
        case MediaDeviceType::Camera:
            media.camera = enabled;
            break;
        case MediaDeviceType::Screencast:
            media.screencast = enabled;
            break;
        default:
            log(LogLevel::Debug, "Server::setCallMediaState(): a call has no state for device type {}", static_cast<int>(type));
            return;
        }
        record.state.mediaState = media;
        CallRegistry::publishState(record);
    });
}

void Server::setCallMediaAvailability(std::optional<std::string> reqId, std::string callId, MediaDeviceType type,
                                      std::uint64_t flags)
{
    updateCall(*m_core, "setCallMediaAvailability", reqId, callId, true, [&](CallRecord& record) {
        switch (type) {
        case MediaDeviceType::Microphone:
            record.state.microphoneFlags = flags;
            break;
        case MediaDeviceType::Camera:
            record.state.cameraFlags = flags;
            break;
        case MediaDeviceType::Screencast:
            record.state.screencastFlags = flags;
            break;
        default:
            log(LogLevel::Debug, "Server::setCallMediaAvailability(): a call has no flags for device type {}",
                static_cast<int>(type));
            return;
        }
        CallRegistry::publishState(record);
    });
}

void Server::signalOpenChat(std::string callId)
{
    // A request of the moment: told to whoever follows the call now, not kept.
    updateCall(*m_core, "signalOpenChat", std::nullopt, callId, false, [&](CallRecord& record) {
        wire::CallEvent event = CallRegistry::stateEvent(record);
        event.clear_error_code();
        event.mutable_open_chat();
        CallRegistry::broadcast(record, event);
    });
}

void Server::signalOpenProfile(std::string callId, std::string userId)
{
    updateCall(*m_core, "signalOpenProfile", std::nullopt, callId, false, [&](CallRecord& record) {
        wire::CallEvent event = CallRegistry::stateEvent(record);
        event.clear_error_code();
        event.mutable_open_profile()->set_user_id(userId);
        CallRegistry::broadcast(record, event);
    });
}

void Server::setCallEnded(std::optional<std::string> reqId, std::string callId, CallTerminationSide side)
{
    updateCall(*m_core, "setCallEnded", reqId, callId, true, [&](CallRecord& record) {
        record.side = side;
        CallRegistry::end(record, endedEvent(side, std::nullopt));
    });
}

void Server::setCallEndedWithPostmortem(std::optional<std::string> reqId, std::string callId, CallTerminationSide side,
                                        std::optional<std::int64_t> errorCode)
{
    updateCall(*m_core, "setCallEndedWithPostmortem", reqId, callId, true, [&](CallRecord& record) {
        record.side = side;
        record.state.sessionState = CallSessionState::PostCall;
        record.errorCode = errorCode;
        CallRegistry::publishState(record);
    });
}

void Server::setCallPostmortemCompleted(CallKey key, std::optional<PostCallAction> action)
{
    const std::optional<std::string> requestId = key.isCallId ? std::nullopt : std::optional(key.key);
    const std::string callId = key.isCallId ? key.key : std::string();
    updateCall(*m_core, "setCallPostmortemCompleted", requestId, callId, false,
               [&](CallRecord& record) { CallRegistry::end(record, endedEvent(record.side, action)); });
}

void Server::setUpdatedParties(std::string reqId, std::string callId, std::vector<std::string> userIds,
                               std::vector<PartyState> states)
{
    if (userIds.size() != states.size()) {
        // An id without a state says nothing about the party.
        log(LogLevel::Warning, "Server::setUpdatedParties(): {} parties but {} states; reporting the pairs only", userIds.size(),
            states.size());
    }
    std::vector<PartyStateChange> updated;
    for (std::size_t i = 0; i < std::min(userIds.size(), states.size()); ++i)
        updated.push_back({std::move(userIds[i]), states[i]});
    updateCall(*m_core, "setUpdatedParties", partiesRequestId(callId, reqId), callId, true,
               [&](CallRecord& record) { CallRegistry::publishParties(record, std::move(updated), std::nullopt); });
}

void Server::setJoinedParties(std::string reqId, std::string callId, std::vector<std::string> userIds)
{
    std::vector<PartyStateChange> joined;
    for (std::string& id : userIds)
        joined.push_back({std::move(id), PartyState::Active});
    updateCall(*m_core, "setJoinedParties", partiesRequestId(callId, reqId), callId, true,
               [&](CallRecord& record) { CallRegistry::publishParties(record, std::move(joined), std::nullopt); });
}

void Server::setLeftParties(std::string reqId, std::string callId, std::vector<std::string> userIds)
{
    updateCall(*m_core, "setLeftParties", partiesRequestId(callId, reqId), callId, true,
               [&](CallRecord& record) { CallRegistry::publishParties(record, std::nullopt, std::move(userIds)); });
}

// ---- Data requests ----

void Server::setNeedCallToken(std::string reqId, std::string userId, bool mayUseCached)
{
    log(LogLevel::Debug, "Server::setNeedCallToken(): request {} for user {}", reqId, userId);
    wire::DataRequest request;
    request.set_request_id(reqId);
    request.mutable_call_token()->set_user_id(userId);
    request.mutable_call_token()->set_may_use_cached(mayUseCached);
    {
        const std::lock_guard lock(m_core->mutex());
        m_core->m_tokenRequests.add(userId, std::move(reqId));
    }
    m_core->sendDataRequest(std::move(request));
}

void Server::setNeedPartiesInfo(std::string reqId, std::string ownerId, std::vector<std::string> userIds)
{
    log(LogLevel::Debug, "Server::setNeedPartiesInfo(): request {} for {} users of owner {}", reqId, userIds.size(), ownerId);
    wire::DataRequest request;
    request.set_request_id(reqId);
    request.mutable_users_info()->set_owner_id(ownerId);
    addIds(userIds, *request.mutable_users_info());
    {
        const std::lock_guard lock(m_core->mutex());
        m_core->m_usersInfoRequests.add(ownerId, std::move(reqId));
    }
    m_core->sendDataRequest(std::move(request));
}

void Server::setNeedPartiesAvatars(std::string reqId, std::size_t avatarSize, std::vector<std::string> userIds)
{
    wire::DataRequest request;
    request.set_request_id(reqId);
    request.mutable_users_avatars()->set_avatar_size(avatarSize);
    addIds(userIds, *request.mutable_users_avatars());
    {
        const std::lock_guard lock(m_core->mutex());
        m_core->m_avatarRequests.add({}, std::move(reqId));
    }
    m_core->sendDataRequest(std::move(request));
}

void Server::setNeedContactList(std::string reqId, std::string userId, std::string sessionId, std::size_t pageSize,
                                std::optional<std::string> searchFilter)
{
    wire::DataRequest request;
    request.set_request_id(reqId);
    wire::NeedContactList& list = *request.mutable_contact_list();
    list.set_user_id(userId);
    list.set_session_id(sessionId);
    list.set_page_size(pageSize);
    if (searchFilter)
        list.set_search_filter(*searchFilter);
    {
        const std::lock_guard lock(m_core->mutex());
        m_core->m_contactListRequests.add(sessionId, std::move(reqId));
    }
    m_core->sendDataRequest(std::move(request));
}

void Server::setNeedContactListPage(std::string reqId, std::string sessionId, std::uint64_t pageToken, Direction direction)
{
    wire::DataRequest request;
    request.set_request_id(reqId);
    wire::NeedContactListPage& page = *request.mutable_contact_list_page();
    page.set_session_id(sessionId);
    page.set_page_token(pageToken);
    page.set_direction(static_cast<std::int32_t>(direction));
    {
        const std::lock_guard lock(m_core->mutex());
        m_core->m_contactListRequests.add(sessionId, std::move(reqId));
    }
    m_core->sendDataRequest(std::move(request));
}

void Server::setNeedAddPartiesToCall(std::string reqId, std::string callId, std::vector<std::string> userIds, std::string link)
{
    wire::DataRequest request;
    request.set_request_id(std::move(reqId));
    wire::AddPartiesToCall& add = *request.mutable_add_parties();
    add.set_call_id(callId);
    for (const std::string& id : userIds)
        add.add_party_ids(id);
    add.set_context_text(link);
    m_core->sendDataRequest(std::move(request));
}

void Server::setNetworkQualityInfo(std::string reqId, std::string callId, NetworkQualityReport report)
{
    wire::DataRequest request;
    request.set_request_id(std::move(reqId));
    wire::NetworkQualityInfo& quality = *request.mutable_network_quality();
    if (report.quality)
        quality.set_network_quality(static_cast<std::int32_t>(*report.quality));
    if (report.linkStatus)
        quality.set_link_status(static_cast<std::int32_t>(*report.linkStatus));
    quality.set_call_id(callId);
    m_core->sendDataRequest(std::move(request));
}

void Server::setNeedCreateCallLink(std::string reqId, std::string callId)
{
    wire::DataRequest request;
    request.set_request_id(std::move(reqId));
    request.mutable_create_call_link()->set_call_id(callId);
    m_core->sendDataRequest(std::move(request));
}

void Server::signalOpenChatOutOfCall(std::string reqId, std::string targetId)
{
    wire::DataRequest request;
    request.set_request_id(std::move(reqId));
    request.mutable_open_chat()->set_target_id(targetId);
    m_core->sendDataRequest(std::move(request));
}

void Server::setStoreSession(std::string reqId, std::string userId, SessionInfo session)
{
    wire::DataRequest request;
    request.set_request_id(std::move(reqId));
    wire::StoreSession& store = *request.mutable_store_session();
    store.set_user_id(userId);
    store.set_session_key(session.sessionKey);
    store.set_session_number(session.sessionNumber);
    m_core->sendDataRequest(std::move(request));
}

void Server::setStartRecording(std::string reqId, std::string callId, std::optional<std::string> recordName)
{
    wire::DataRequest request;
    request.set_request_id(std::move(reqId));
    request.mutable_start_recording()->set_call_id(callId);
    if (recordName)
        request.mutable_start_recording()->set_record_name(*recordName);
    m_core->sendDataRequest(std::move(request));
}

void Server::setFastHangup(std::string reqId, std::string callId, std::string reason, std::string internalParams)
{
    wire::DataRequest request;
    request.set_request_id(std::move(reqId));
    wire::FastHangup& hangup = *request.mutable_fast_hangup();
    hangup.set_call_id(callId);
    hangup.set_reason(reason);
    hangup.set_internal_params(internalParams);
    m_core->sendDataRequest(std::move(request));
}

} // namespace calls::sdk

// What the service end reads from the messenger's requests and answers.
#include "wire.h"

#include <fmt/format.h>

#include <limits>

namespace calls::sdk::detail {
namespace {

// Byte-sized enumerations cross unchanged as long as they fit their byte.
template <class Enum>
Enum byteSized(std::uint32_t value, const char* what)
{
    if (value > std::numeric_limits<std::uint8_t>::max())
        throw BadRequest(fmt::format("{} {} does not fit in a byte", what, value));
    return static_cast<Enum>(value);
}

std::optional<FastCallSetupInfo> setupOf(bool present, const wire::FastCallSetup& setup)
{
    return present ? std::optional(fromWire(setup)) : std::nullopt;
}

std::vector<UserInfo> usersOf(const google::protobuf::RepeatedPtrField<wire::User>& users)
{
    std::vector<UserInfo> out;
    out.reserve(static_cast<std::size_t>(users.size()));
    for (const wire::User& user : users)
        out.push_back(fromWire(user));
    return out;
}

} // namespace

CallKey callKeyOf(const wire::CallKeyArgs& key)
{
    if (key.has_request_id() && !key.request_id().empty())
        return {key.request_id(), false};
    if (key.has_call_id() && !key.call_id().empty())
        return {key.call_id(), true};
    throw BadRequest("the call is named by neither a request id nor a call id");
}

LoginRequestEvent fromWire(const wire::LoginRequest& request, std::string reqId)
{
    LoginRequestEvent out{std::move(reqId), request.user_id(), std::nullopt};
    if (request.has_token())
        out.token = UserToken{request.token(), request.token_type()};
    return out;
}

LogoutRequestEvent fromWire(const wire::LogoutRequest& request, std::string reqId)
{
    return {std::move(reqId), request.user_id()};
}

GetInternalParamsRequestEvent fromWire(const wire::InternalParamsRequest& request, std::uint64_t reqId)
{
    return {reqId,
            request.app_key(),
            request.supports_add_participant(),
            request.supports_p2p_relay(),
            request.supports_wait_for_admin(),
            request.supports_hold()};
}

NewCallRequestEvent fromWire(const wire::StartCallRequest& request, std::string reqId)
{
    NewCallRequestEvent out;
    out.reqId = std::move(reqId);
    out.userId = request.user_id();
    switch (request.kind_case()) {
    case wire::StartCallRequest::kFastFailure:
        // A call that is to fail at once carries nothing but its account and its failure.
        out.fastCallErrorInfo = fromWire(request.fast_failure());
        return out;
    case wire::StartCallRequest::kEmpty:
        out.createCallPayload = request.empty().create_call_payload();
        break;
    case wire::StartCallRequest::kPeer:
        out.peerId = request.peer().peer_id();
        break;
    case wire::StartCallRequest::kLink:
        out.link = request.link().link();
        out.externalLink = optionalText(request.link().has_external_link(), request.link().external_link());
        out.chatCall = request.link().chat_call();
        break;
    case wire::StartCallRequest::KIND_NOT_SET:
        throw BadRequest("a start call request names no kind of call");
    }
    out.microOn = request.micro_on();
    out.cameraOn = request.camera_on();
    out.preferredMicro = optionalText(request.has_preferred_micro(), request.preferred_micro());
    out.preferredSpeaker = optionalText(request.has_preferred_speaker(), request.preferred_speaker());
    out.preferredCamera = optionalText(request.has_preferred_camera(), request.preferred_camera());
    out.callDescription = optionalText(request.has_call_description(), request.call_description());
    out.fastCallSetupInfo = setupOf(request.has_fast_call_setup(), request.fast_call_setup());
    out.selectDeviceById = request.select_device_by_id();
    return out;
}

ChangeMyMediaRequestEvent fromWire(const wire::ChangeMyMediaRequest& request, std::string reqId)
{
    return {std::move(reqId), request.call_id(), request.micro_on(), request.camera_on()};
}

ChangeMediaSettingsRequestEvent fromWire(const wire::ChangeMediaSettingsRequest& request, std::string reqId)
{
    ChangeMediaSettingsRequestEvent out;
    out.reqId = std::move(reqId);
    out.callId = optionalText(request.has_call_id(), request.call_id());
    out.targetMicro = optionalText(request.has_target_micro(), request.target_micro());
    out.targetSpeaker = optionalText(request.has_target_speaker(), request.target_speaker());
    out.targetDisplay = optionalText(request.has_target_display(), request.target_display());
    out.targetCamera = optionalText(request.has_target_camera(), request.target_camera());
    if (request.has_micro_on())
        out.microOn = request.micro_on();
    if (request.has_camera_on())
        out.cameraOn = request.camera_on();
    if (request.has_screencast_on())
        out.screencastOn = request.screencast_on();
    if (request.has_volume_level())
        out.volumeLevel = request.volume_level();
    if (request.has_volume_mute())
        out.volumeMute = request.volume_mute();
    if (request.has_display_mode())
        out.displayMode = byteSized<DisplayMode>(request.display_mode(), "display mode");
    out.deviceSelectionMode = request.select_device_by_id() ? 1 : 0;
    return out;
}

ChangeCallWindowRequestEvent fromWire(const wire::ChangeCallWindowRequest& request, std::string reqId)
{
    return {std::move(reqId), callKeyOf(request.key()), static_cast<WindowAction>(request.action()),
            request.has_casual() && request.casual()};
}

ChangeVisiblePageRequestEvent fromWire(const wire::ChangeVisiblePageRequest& request, std::string reqId)
{
    ChangeVisiblePageRequestEvent out{std::move(reqId), request.call_id(), std::nullopt, std::nullopt};
    if (request.has_tile_list_page())
        out.tileListPageIdx = request.tile_list_page();
    if (request.has_tile_grid_page())
        out.tileGridPageIdx = request.tile_grid_page();
    return out;
}

ChangeHandStateRequestEvent fromWire(const wire::ChangeHandStateRequest& request, std::string reqId)
{
    return {std::move(reqId), request.call_id(), byteSized<HandState>(request.hand_state(), "hand state")};
}

ChangeViewModeRequestEvent fromWire(const wire::ChangeViewModeRequest& request, std::string reqId)
{
    return {std::move(reqId), request.call_id(), byteSized<ViewMode>(request.view_mode(), "view mode")};
}

EndCallRequestEvent fromWire(const wire::CallKeyArgs& request, std::string reqId)
{
    return {std::move(reqId), callKeyOf(request)};
}

ProcessIncomingCallRequestEvent fromWire(const wire::ProcessIncomingCallRequest& request, std::string reqId)
{
    ProcessIncomingCallRequestEvent out;
    out.reqId = std::move(reqId);
    out.callId = request.call_id();
    out.action = static_cast<IncomingCallAction>(request.action());
    out.userId = request.user_id();
    out.microOn = request.micro_on();
    out.cameraOn = request.camera_on();
    out.callerId = optionalText(request.has_caller_id(), request.caller_id());
    out.callerDescription = optionalText(request.has_caller_description(), request.caller_description());
    out.fastCallSetupInfo = setupOf(request.has_fast_call_setup(), request.fast_call_setup());
    return out;
}

ConfigEvent fromWire(const wire::PushConfigRequest& request, std::string reqId)
{
    return {std::move(reqId), request.owner_id(), request.config()};
}

CallMetadataEvent fromWire(const wire::PushCallMetadataRequest& request, std::string reqId)
{
    CallMetadataEvent out;
    out.reqId = std::move(reqId);
    out.callId = request.call_id();
    if (request.has_unread_msg_count())
        out.unreadMsgCount = request.unread_msg_count();
    out.callDescription = optionalText(request.has_call_description(), request.call_description());
    out.targetId = optionalText(request.has_target_id(), request.target_id());
    out.targetDescription = optionalText(request.has_target_description(), request.target_description());
    out.remoteErrorInfo = optionalText(request.has_remote_error_info(), request.remote_error_info());
    out.productSpecificData = optionalText(request.has_product_specific_data(), request.product_specific_data());
    return out;
}

SendDiagnosticsReportRequestEvent fromWire(const wire::SendDiagnosticsReportRequest& request, std::string reqId)
{
    SendDiagnosticsReportRequestEvent out;
    out.reqId = std::move(reqId);
    out.reportType = byteSized<std::uint8_t>(request.report_type(), "report type");
    if (request.has_collectors()) {
        auto& collectors = out.additionalCollectors.emplace();
        collectors.reserve(static_cast<std::size_t>(request.collectors().items_size()));
        for (const wire::Collector& collector : request.collectors().items())
            collectors.push_back(fromWire(collector));
    }
    out.text = optionalText(request.has_text(), request.text());
    return out;
}

CallTokenDataEvent fromWire(const wire::CallTokenAnswer& answer, std::optional<std::string> reqId)
{
    CallTokenDataEvent out{std::move(reqId),
                           answer.user_id(),
                           answer.host(),
                           answer.user_token(),
                           optionalText(answer.has_app_key(), answer.app_key()),
                           std::nullopt};
    if (answer.has_session_info())
        out.sessionInfo = fromWire(answer.session_info());
    return out;
}

UsersInfoDataEvent fromWire(const wire::UsersInfoAnswer& answer, std::optional<std::string> reqId)
{
    return {std::move(reqId), answer.owner_id(), usersOf(answer.users())};
}

UsersAvatarsDataEvent fromWire(const wire::UsersAvatarsAnswer& answer, std::optional<std::string> reqId)
{
    UsersAvatarsDataEvent out{std::move(reqId), {}};
    out.items.reserve(static_cast<std::size_t>(answer.items_size()));
    for (const wire::UserAvatar& item : answer.items())
        out.items.push_back(fromWire(item));
    return out;
}

ContactListPageDataEvent fromWire(const wire::ContactListPageAnswer& answer, std::optional<std::string> reqId)
{
    return {std::move(reqId), answer.session_id(), answer.page_token(), answer.last_page(), usersOf(answer.contacts())};
}

ContactListPageErrorDataEvent fromWire(const wire::ContactListPageErrorAnswer& answer, std::optional<std::string> reqId)
{
    return {std::move(reqId), answer.session_id(), answer.page_token(), answer.error_code()};
}

ContactListClosedDataEvent fromWire(const wire::ContactListClosedAnswer& answer, std::optional<std::string> reqId)
{
    return {std::move(reqId), answer.session_id(), answer.error_code()};
}

} // namespace calls::sdk::detail

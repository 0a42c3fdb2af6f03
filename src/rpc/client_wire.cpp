// What the messenger end writes and reads.
#include "result.h"
#include "wire.h"

namespace calls::sdk::detail {
namespace {

wire::StartCallRequest startCall(const StartCallArgsBase& args)
{
    wire::StartCallRequest out;
    out.set_user_id(args.userId);
    out.set_micro_on(args.microOn);
    out.set_camera_on(args.cameraOn);
    if (args.preferredMicro)
        out.set_preferred_micro(*args.preferredMicro);
    if (args.preferredSpeaker)
        out.set_preferred_speaker(*args.preferredSpeaker);
    if (args.preferredCamera)
        out.set_preferred_camera(*args.preferredCamera);
    if (args.callDescription)
        out.set_call_description(*args.callDescription);
    if (args.fastCallSetupInfo)
        *out.mutable_fast_call_setup() = toWire(*args.fastCallSetupInfo);
    out.set_select_device_by_id(args.selectDeviceById);
    return out;
}

template <class Range>
std::vector<std::string> texts(const Range& items)
{
    return {items.begin(), items.end()};
}

std::vector<MediaDeviceInfo> devices(const wire::DeviceList& list)
{
    std::vector<MediaDeviceInfo> out;
    out.reserve(static_cast<std::size_t>(list.items_size()));
    for (const wire::MediaDevice& device : list.items())
        out.push_back(fromWire(device));
    return out;
}

} // namespace

wire::InternalParamsRequest toWire(const GetInternalParamsArgs& args)
{
    wire::InternalParamsRequest out;
    out.set_app_key(args.appKey);
    out.set_supports_add_participant(args.supportsAddParticipant);
    out.set_supports_p2p_relay(args.supportsP2PRelay);
    out.set_supports_wait_for_admin(args.supportsWaitForAdmin);
    out.set_supports_hold(args.supportsHold);
    return out;
}

wire::LoginRequest toWire(const LoginArgs& args)
{
    wire::LoginRequest out;
    out.set_user_id(args.userId);
    out.set_token(args.token);
    out.set_token_type(args.tokenType);
    return out;
}

wire::LogoutRequest toWire(const LogoutArgs& args)
{
    wire::LogoutRequest out;
    out.set_user_id(args.userId);
    return out;
}

wire::StartCallRequest toWire(const StartEmptyCallArgs& args)
{
    wire::StartCallRequest out = startCall(args);
    out.mutable_empty()->set_create_call_payload(args.createCallPayload);
    return out;
}

wire::StartCallRequest toWire(const StartCallToPeerArgs& args)
{
    wire::StartCallRequest out = startCall(args);
    out.mutable_peer()->set_peer_id(args.peerId);
    return out;
}

wire::StartCallRequest toWire(const StartCallByLinkArgs& args)
{
    wire::StartCallRequest out = startCall(args);
    wire::LinkCall& link = *out.mutable_link();
    link.set_link(args.link);
    if (args.externalLink)
        link.set_external_link(*args.externalLink);
    link.set_chat_call(args.chatCall);
    return out;
}

wire::StartCallRequest toWire(const StartCallWithFastFailureArgs& args)
{
    wire::StartCallRequest out;
    out.set_user_id(args.userId);
    *out.mutable_fast_failure() = toWire(args.fastCallErrorInfo);
    return out;
}

wire::ChangeMyMediaRequest toWire(const ChangeMyMediaArgs& args)
{
    wire::ChangeMyMediaRequest out;
    out.set_call_id(args.callId);
    out.set_micro_on(args.microOn);
    out.set_camera_on(args.cameraOn);
    return out;
}

wire::ChangeMediaSettingsRequest toWire(const ChangeMediaSettingsArgs& args)
{
    wire::ChangeMediaSettingsRequest out;
    if (args.callId)
        out.set_call_id(*args.callId);
    if (args.targetMicro)
        out.set_target_micro(*args.targetMicro);
    if (args.targetSpeaker)
        out.set_target_speaker(*args.targetSpeaker);
    if (args.targetCamera)
        out.set_target_camera(*args.targetCamera);
    if (args.volumeLevel)
        out.set_volume_level(*args.volumeLevel);
    if (args.volumeMute)
        out.set_volume_mute(*args.volumeMute);
    if (args.microOn)
        out.set_micro_on(*args.microOn);
    if (args.cameraOn)
        out.set_camera_on(*args.cameraOn);
    if (args.screencastOn)
        out.set_screencast_on(*args.screencastOn);
    out.set_select_device_by_id(args.selectDeviceById);
    if (args.targetDisplay)
        out.set_target_display(*args.targetDisplay);
    if (args.displayMode)
        out.set_display_mode(static_cast<std::uint32_t>(*args.displayMode));
    return out;
}

wire::ChangeCallWindowRequest toWire(const ChangeCallWindowArgs& args)
{
    wire::ChangeCallWindowRequest out;
    if (args.requestId)
        out.mutable_key()->set_request_id(*args.requestId);
    if (args.callId)
        out.mutable_key()->set_call_id(*args.callId);
    out.set_action(static_cast<std::int32_t>(args.action));
    if (args.casual)
        out.set_casual(*args.casual);
    return out;
}

wire::ChangeVisiblePageRequest toWire(const ChangeVisiblePageArgs& args)
{
    wire::ChangeVisiblePageRequest out;
    out.set_call_id(args.callId);
    if (args.tileListPageIdx)
        out.set_tile_list_page(*args.tileListPageIdx);
    if (args.tileGridPageIdx)
        out.set_tile_grid_page(*args.tileGridPageIdx);
    return out;
}

wire::ChangeHandStateRequest toWire(const ChangeHandStateArgs& args)
{
    wire::ChangeHandStateRequest out;
    out.set_call_id(args.callId);
    out.set_hand_state(static_cast<std::uint32_t>(args.handUp ? HandState::Up : HandState::Down));
    return out;
}

wire::ChangeViewModeRequest toWire(const ChangeViewModeArgs& args)
{
    wire::ChangeViewModeRequest out;
    out.set_call_id(args.callId);
    out.set_view_mode(static_cast<std::uint32_t>(args.viewMode));
    return out;
}

wire::CallIdRequest toWire(const HoldCallArgs& args)
{
    wire::CallIdRequest out;
    out.set_call_id(args.callId);
    return out;
}

wire::CallIdRequest toWire(const ResumeCallArgs& args)
{
    wire::CallIdRequest out;
    out.set_call_id(args.callId);
    return out;
}

wire::CallKeyArgs toWire(const EndCallArgs& args)
{
    wire::CallKeyArgs out;
    if (args.requestId)
        out.set_request_id(*args.requestId);
    if (args.callId)
        out.set_call_id(*args.callId);
    return out;
}

wire::ProcessIncomingCallRequest toWire(const ProcessIncomingCallArgs& args)
{
    wire::ProcessIncomingCallRequest out;
    out.set_call_id(args.callId);
    out.set_action(static_cast<std::int32_t>(args.action));
    out.set_user_id(args.userId);
    out.set_micro_on(args.microOn);
    out.set_camera_on(args.cameraOn);
    if (args.callerId)
        out.set_caller_id(*args.callerId);
    if (args.callerDescription)
        out.set_caller_description(*args.callerDescription);
    if (args.fastCallSetupInfo)
        *out.mutable_fast_call_setup() = toWire(*args.fastCallSetupInfo);
    return out;
}

wire::PushConfigRequest toWire(const PushConfigArgs& args)
{
    wire::PushConfigRequest out;
    out.set_owner_id(args.ownerId);
    out.set_config(args.config);
    return out;
}

wire::PushCallMetadataRequest toWire(const PushCallMetadataArgs& args)
{
    wire::PushCallMetadataRequest out;
    out.set_call_id(args.callId);
    if (args.unreadMsgCount)
        out.set_unread_msg_count(*args.unreadMsgCount);
    if (args.callDescription)
        out.set_call_description(*args.callDescription);
    if (args.targetId)
        out.set_target_id(*args.targetId);
    if (args.targetDescription)
        out.set_target_description(*args.targetDescription);
    if (args.remoteErrorInfo)
        out.set_remote_error_info(*args.remoteErrorInfo);
    if (args.productSpecificData)
        out.set_product_specific_data(*args.productSpecificData);
    return out;
}

wire::SendDiagnosticsReportRequest toWire(const SendDiagnosticsReportArgs& args)
{
    wire::SendDiagnosticsReportRequest out;
    if (args.text)
        out.set_text(*args.text);
    out.set_report_type(args.reportType);
    if (args.additionalCollectors) {
        wire::CollectorList& list = *out.mutable_collectors();
        for (const CollectorSpec& spec : *args.additionalCollectors)
            toWire(spec, *list.add_items());
    }
    return out;
}

wire::CallStreamRequest toWire(const CallStreamArgs& args)
{
    wire::CallStreamRequest out;
    if (args.requestId)
        out.set_request_id(*args.requestId);
    if (args.callId)
        out.set_call_id(*args.callId);
    return out;
}

wire::PartyStreamRequest toWire(const PartyStreamArgs& args)
{
    wire::PartyStreamRequest out;
    out.set_call_id(args.callId);
    return out;
}

wire::ProvideRequest toWire(const DataCallToken& data)
{
    wire::ProvideRequest out;
    wire::CallTokenAnswer& answer = *out.mutable_call_token();
    answer.set_user_id(data.userId);
    answer.set_host(data.host);
    answer.set_user_token(data.userToken);
    if (data.appKey)
        answer.set_app_key(*data.appKey);
    if (data.sessionInfo)
        *answer.mutable_session_info() = toWire(*data.sessionInfo);
    return out;
}

wire::ProvideRequest toWire(const DataUsersInfo& data)
{
    wire::ProvideRequest out;
    wire::UsersInfoAnswer& answer = *out.mutable_users_info();
    answer.set_owner_id(data.ownerId);
    answer.mutable_users()->Reserve(static_cast<int>(data.users.size()));
    for (const UserInfo& user : data.users)
        toWire(user, *answer.add_users());
    return out;
}

wire::ProvideRequest toWire(const DataUsersAvatars& data)
{
    wire::ProvideRequest out;
    wire::UsersAvatarsAnswer& answer = *out.mutable_users_avatars();
    for (const UserAvatar& item : data.items)
        toWire(item, *answer.add_items());
    return out;
}

wire::ProvideRequest toWire(const DataContactListPage& data)
{
    wire::ProvideRequest out;
    wire::ContactListPageAnswer& answer = *out.mutable_contact_list_page();
    answer.set_session_id(data.sessionId);
    answer.set_page_token(data.pageToken);
    answer.set_last_page(data.lastPage);
    answer.mutable_contacts()->Reserve(static_cast<int>(data.contacts.size()));
    for (const UserInfo& contact : data.contacts)
        toWire(contact, *answer.add_contacts());
    return out;
}

wire::ProvideRequest toWire(const DataContactListPageError& data)
{
    wire::ProvideRequest out;
    wire::ContactListPageErrorAnswer& answer = *out.mutable_contact_list_page_error();
    answer.set_session_id(data.sessionId);
    answer.set_page_token(data.pageToken);
    answer.set_error_code(data.errorCode);
    return out;
}

wire::ProvideRequest toWire(const DataContactListClosed& data)
{
    wire::ProvideRequest out;
    wire::ContactListClosedAnswer& answer = *out.mutable_contact_list_closed();
    answer.set_session_id(data.sessionId);
    answer.set_error_code(data.errorCode);
    return out;
}

void readReply(const grpc::Status& status, const wire::Reply& reply, ResponseBase& response)
{
    response.apiError = resultCode(status);
    if (!status.ok())
        return;
    if (reply.rejected())
        response.apiError = result::ServiceFailure;
    if (reply.has_error_code())
        response.errorCode = reply.error_code();
    response.requestId = optionalText(reply.has_request_id(), reply.request_id());
}

void readReply(const grpc::Status& status, const wire::Reply& reply, GetInternalParamsResponse& response)
{
    readReply(status, reply, static_cast<ResponseBase&>(response));
    if (status.ok())
        response.internalParams = reply.internal_params();
}

void readReply(const grpc::Status& status, const wire::Reply& reply, SendDiagnosticsReportResponse& response)
{
    readReply(status, reply, static_cast<ResponseBase&>(response));
    if (!status.ok())
        return;
    response.resultCode = static_cast<DiagnosticsReportError>(reply.diagnostics_result());
    response.message = optionalText(reply.has_message(), reply.message());
}

StatusNotification fromWire(const grpc::Status& status, const wire::Status& message)
{
    StatusNotification out;
    out.apiError = resultCode(status);
    if (!status.ok())
        return out;
    // The service always sends the parts up to the cameras, also when they are empty.
    out.health = static_cast<std::uint8_t>(message.health());
    out.loggedUsers.emplace(message.logged_users().begin(), message.logged_users().end());
    out.activeCalls.emplace(message.active_calls().begin(), message.active_calls().end());
    out.microphones = texts(message.microphones());
    out.speakers = texts(message.speakers());
    out.cameras = texts(message.cameras());
    if (message.has_microphones_v2())
        out.microphonesV2 = devices(message.microphones_v2());
    if (message.has_speakers_v2())
        out.speakersV2 = devices(message.speakers_v2());
    if (message.has_displays_v2())
        out.displaysV2 = devices(message.displays_v2());
    if (message.has_cameras_v2())
        out.camerasV2 = devices(message.cameras_v2());
    if (message.has_speaker_volume())
        out.speakerVolume = fromWire(message.speaker_volume());
    if (message.has_display_mode())
        out.displayMode = static_cast<DisplayMode>(message.display_mode());
    if (message.has_screen_capture_state())
        out.screenCaptureState = static_cast<CaptureState>(message.screen_capture_state());
    out.internalParams = optionalText(message.has_internal_params(), message.internal_params());
    return out;
}

CallNotification fromWire(const wire::CallEvent& message)
{
    CallNotification out;
    if (message.has_error_code())
        out.errorCode = message.error_code();
    out.requestId = optionalText(message.has_request_id(), message.request_id());
    out.callId = optionalText(message.has_call_id(), message.call_id());
    switch (message.event_case()) {
    case wire::CallEvent::kNotFound:
        out.event = CallNotFound{};
        break;
    case wire::CallEvent::kFailed:
        out.event = CallFailed{};
        break;
    case wire::CallEvent::kEnded: {
        CallEnded ended;
        ended.terminationSide = static_cast<CallTerminationSide>(message.ended().termination_side());
        if (message.ended().has_post_call_action())
            ended.postCallAction = message.ended().post_call_action();
        out.event = ended;
        break;
    }
    case wire::CallEvent::kState:
        out.event = fromWire(message.state());
        break;
    case wire::CallEvent::kOpenChat:
        out.event = OpenChat{};
        break;
    case wire::CallEvent::kOpenProfile:
        out.event = OpenProfile{message.open_profile().user_id()};
        break;
    case wire::CallEvent::EVENT_NOT_SET:
        break;
    }
    return out;
}

PartyNotification fromWire(const wire::PartyEvent& message)
{
    PartyNotification out;
    out.requestId = message.request_id();
    out.callId = message.call_id();
    if (message.has_updated()) {
        auto& updated = out.updated.emplace();
        updated.reserve(static_cast<std::size_t>(message.updated().items_size()));
        for (const wire::PartyChange& change : message.updated().items())
            updated.push_back({change.id(), static_cast<PartyState>(change.state())});
    }
    if (message.has_removed())
        out.removed = texts(message.removed().ids());
    return out;
}

DataNotification fromWire(const grpc::Status& status, const wire::DataMessage& message)
{
    DataNotification out;
    out.error = resultCode(status);
    if (!status.ok() || !message.has_request())
        return out;
    const wire::DataRequest& request = message.request();
    out.requestId = request.request_id();
    switch (request.kind_case()) {
    case wire::DataRequest::kCallToken:
        out.request = NeedCallToken{request.call_token().user_id(), request.call_token().may_use_cached()};
        break;
    case wire::DataRequest::kUsersInfo:
        out.request = NeedUsersInfo{request.users_info().owner_id(), texts(request.users_info().user_ids())};
        break;
    case wire::DataRequest::kContactList: {
        const wire::NeedContactList& list = request.contact_list();
        out.request = NeedContactList{list.user_id(), list.session_id(), list.page_size(),
                                      optionalText(list.has_search_filter(), list.search_filter())};
        break;
    }
    case wire::DataRequest::kContactListPage: {
        const wire::NeedContactListPage& page = request.contact_list_page();
        out.request = NeedContactListPage{page.session_id(), page.page_token(), static_cast<Direction>(page.direction())};
        break;
    }
    case wire::DataRequest::kAddParties: {
        const wire::AddPartiesToCall& add = request.add_parties();
        out.request = AddPartiesToCall{add.call_id(), texts(add.party_ids()), add.context_text()};
        break;
    }
    case wire::DataRequest::kNetworkQuality: {
        const wire::NetworkQualityInfo& quality = request.network_quality();
        NetworkQualityInfo info;
        if (quality.has_network_quality())
            info.networkQuality = quality.network_quality();
        if (quality.has_link_status())
            info.linkStatus = quality.link_status();
        info.callId = quality.call_id();
        out.request = std::move(info);
        break;
    }
    case wire::DataRequest::kCreateCallLink:
        out.request = CreateCallLink{request.create_call_link().call_id()};
        break;
    case wire::DataRequest::kOpenChat:
        out.request = DataRequest(std::in_place_type<std::string>, request.open_chat().target_id());
        break;
    case wire::DataRequest::kStoreSession: {
        const wire::StoreSession& store = request.store_session();
        out.request = StoreSession{store.user_id(), store.session_key(), store.session_number()};
        break;
    }
    case wire::DataRequest::kUsersAvatars:
        out.request = NeedUsersAvatars{request.users_avatars().avatar_size(), texts(request.users_avatars().user_ids())};
        break;
    case wire::DataRequest::kStartRecording: {
        const wire::StartRecording& recording = request.start_recording();
        out.request = StartRecording{recording.call_id(), optionalText(recording.has_record_name(), recording.record_name())};
        break;
    }
    case wire::DataRequest::kFastHangup: {
        const wire::FastHangup& hangup = request.fast_hangup();
        out.request = FastHangup{hangup.call_id(), hangup.reason(), hangup.internal_params()};
        break;
    }
    case wire::DataRequest::KIND_NOT_SET:
        break;
    }
    return out;
}

} // namespace calls::sdk::detail

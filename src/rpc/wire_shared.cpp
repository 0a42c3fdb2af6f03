// Records that both ends write and read.
#include "wire.h"

namespace calls::sdk::detail {

wire::MediaDevice toWire(const MediaDeviceInfo& device)
{
    wire::MediaDevice out;
    out.set_id(device.id);
    out.set_name(device.name);
    if (device.description)
        out.set_description(*device.description);
    out.set_is_default(device.isDefault);
    out.set_is_communication(device.isCommunication);
    return out;
}

MediaDeviceInfo fromWire(const wire::MediaDevice& device)
{
    return {device.id(), device.name(), optionalText(device.has_description(), device.description()),
            static_cast<std::uint8_t>(device.is_default()), static_cast<std::uint8_t>(device.is_communication())};
}

wire::FastCallSetup toWire(const FastCallSetupInfo& info)
{
    wire::FastCallSetup out;
    out.set_conversation_id(info.conversationId);
    if (info.joinLink)
        out.set_join_link(*info.joinLink);
    out.set_internal_caller_params(info.internalCallerParams);
    return out;
}

FastCallSetupInfo fromWire(const wire::FastCallSetup& info)
{
    return {info.conversation_id(), optionalText(info.has_join_link(), info.join_link()), info.internal_caller_params()};
}

wire::FastCallError toWire(const FastCallErrorInfo& info)
{
    wire::FastCallError out;
    out.set_failure_code(info.failureCode);
    out.set_target_id(info.targetId);
    out.set_target_description(info.targetDescription);
    return out;
}

FastCallErrorInfo fromWire(const wire::FastCallError& info)
{
    return {info.failure_code(), info.target_id(), info.target_description()};
}

wire::SessionInfo toWire(const SessionInfo& session)
{
    wire::SessionInfo out;
    out.set_session_key(session.sessionKey);
    out.set_session_number(session.sessionNumber);
    return out;
}

SessionInfo fromWire(const wire::SessionInfo& session) { return {session.session_key(), session.session_number()}; }

wire::TileGroup toWire(const TileGroupInfo& group)
{
    wire::TileGroup out;
    out.set_page_count(group.pageCount);
    out.set_current_page(group.currentPage);
    return out;
}

TileGroupInfo fromWire(const wire::TileGroup& group) { return {group.page_count(), group.current_page()}; }

wire::Volume toWire(const VolumeInfo& volume)
{
    wire::Volume out;
    out.set_minimum(volume.minimum);
    out.set_maximum(volume.maximum);
    out.set_current(volume.current);
    out.set_mute(volume.mute);
    return out;
}

VolumeInfo fromWire(const wire::Volume& volume) { return {volume.minimum(), volume.maximum(), volume.current(), volume.mute()}; }

wire::Avatar toWire(const AvatarInfo& avatar)
{
    wire::Avatar out;
    out.set_size(avatar.size);
    if (avatar.url)
        out.set_url(*avatar.url);
    if (avatar.image)
        out.set_image(avatar.image->data(), avatar.image->size());
    return out;
}

AvatarInfo fromWire(const wire::Avatar& avatar)
{
    AvatarInfo out;
    out.size = avatar.size();
    out.url = optionalText(avatar.has_url(), avatar.url());
    if (avatar.has_image())
        out.image.emplace(avatar.image().begin(), avatar.image().end());
    return out;
}

namespace {

void toWire(const std::vector<CasedName>& names, google::protobuf::RepeatedPtrField<wire::CasedName>& out)
{
    out.Reserve(static_cast<int>(names.size()));
    for (const CasedName& name : names) {
        wire::CasedName& item = *out.Add();
        item.set_name_case(name.nameCase);
        item.set_name(name.name);
    }
}

std::vector<CasedName> fromWire(const google::protobuf::RepeatedPtrField<wire::CasedName>& names)
{
    std::vector<CasedName> out;
    out.reserve(static_cast<std::size_t>(names.size()));
    for (const wire::CasedName& name : names)
        out.push_back({name.name_case(), name.name()});
    return out;
}

} // namespace

void toWire(const UserInfo& user, wire::User& out)
{
    out.set_user_id(user.userId);
    toWire(user.firstNames, *out.mutable_first_names());
    toWire(user.lastNames, *out.mutable_last_names());
    if (user.gender)
        out.set_gender(*user.gender);
    out.set_flag(user.flag);
    for (const AvatarInfo& avatar : user.avatars)
        *out.add_avatars() = toWire(avatar);
    if (user.extraValue)
        out.set_extra_value(*user.extraValue);
    if (user.extraFlag1)
        out.set_extra_flag1(*user.extraFlag1);
    if (user.extraFlag2)
        out.set_extra_flag2(*user.extraFlag2);
    if (user.chatValue)
        out.set_chat_value(*user.chatValue);
    if (user.productSpecificData)
        out.set_product_specific_data(*user.productSpecificData);
}

UserInfo fromWire(const wire::User& user)
{
    UserInfo out;
    out.userId = user.user_id();
    out.firstNames = fromWire(user.first_names());
    out.lastNames = fromWire(user.last_names());
    if (user.has_gender())
        out.gender = user.gender();
    out.flag = user.flag();
    out.avatars.reserve(static_cast<std::size_t>(user.avatars_size()));
    for (const wire::Avatar& avatar : user.avatars())
        out.avatars.push_back(fromWire(avatar));
    if (user.has_extra_value())
        out.extraValue = user.extra_value();
    if (user.has_extra_flag1())
        out.extraFlag1 = user.extra_flag1();
    if (user.has_extra_flag2())
        out.extraFlag2 = user.extra_flag2();
    if (user.has_chat_value())
        out.chatValue = user.chat_value();
    out.productSpecificData = optionalText(user.has_product_specific_data(), user.product_specific_data());
    return out;
}

void toWire(const UserAvatar& item, wire::UserAvatar& out)
{
    out.set_user_id(item.userId);
    *out.mutable_avatar() = toWire(item.avatar);
}

UserAvatar fromWire(const wire::UserAvatar& item) { return {item.user_id(), fromWire(item.avatar())}; }

void toWire(const CollectorSpec& spec, wire::Collector& out)
{
    if (const auto* regex = std::get_if<RegexCollectorSpec>(&spec)) {
        wire::RegexCollector& item = *out.mutable_regex();
        item.set_name(regex->name);
        item.set_directory(regex->directory);
        item.set_pattern(regex->pattern);
    } else {
        out.mutable_unknown();
    }
}

CollectorSpec fromWire(const wire::Collector& spec)
{
    // A kind this end does not know stays an unknown collector, as the service expects.
    if (spec.kind_case() == wire::Collector::kRegex)
        return RegexCollectorSpec{spec.regex().name(), spec.regex().directory(), spec.regex().pattern()};
    return UnknownCollectorSpec{};
}

void toWire(const CallState& state, wire::CallState& out)
{
    if (state.startTs)
        out.set_start_ts(*state.startTs);
    if (state.mediaState) {
        wire::MediaState& media = *out.mutable_media_state();
        media.set_microphone(state.mediaState->microphone);
        media.set_camera(state.mediaState->camera);
        media.set_screencast(state.mediaState->screencast);
    }
    if (state.sessionState)
        out.set_session_state(static_cast<std::int32_t>(*state.sessionState));
    if (state.accepted)
        out.set_accepted(*state.accepted);
    if (state.joinLink)
        out.set_join_link(*state.joinLink);
    if (state.listTileGroup)
        *out.mutable_list_tile_group() = toWire(*state.listTileGroup);
    if (state.gridTileGroup)
        *out.mutable_grid_tile_group() = toWire(*state.gridTileGroup);
    if (state.handState)
        out.set_hand_state(static_cast<std::uint32_t>(*state.handState));
    if (state.viewMode)
        out.set_view_mode(static_cast<std::uint32_t>(*state.viewMode));
    if (state.microphoneFlags)
        out.set_microphone_flags(*state.microphoneFlags);
    if (state.cameraFlags)
        out.set_camera_flags(*state.cameraFlags);
    if (state.screencastFlags)
        out.set_screencast_flags(*state.screencastFlags);
    if (state.holdState)
        out.set_hold_state(*state.holdState);
}

CallState fromWire(const wire::CallState& state)
{
    CallState out;
    if (state.has_start_ts())
        out.startTs = state.start_ts();
    if (state.has_media_state())
        out.mediaState =
            MediaState{state.media_state().microphone(), state.media_state().camera(), state.media_state().screencast()};
    if (state.has_session_state())
        out.sessionState = static_cast<CallSessionState>(state.session_state());
    if (state.has_accepted())
        out.accepted = state.accepted();
    out.joinLink = optionalText(state.has_join_link(), state.join_link());
    if (state.has_list_tile_group())
        out.listTileGroup = fromWire(state.list_tile_group());
    if (state.has_grid_tile_group())
        out.gridTileGroup = fromWire(state.grid_tile_group());
    if (state.has_hand_state())
        out.handState = static_cast<HandState>(state.hand_state());
    if (state.has_view_mode())
        out.viewMode = static_cast<ViewMode>(state.view_mode());
    if (state.has_microphone_flags())
        out.microphoneFlags = state.microphone_flags();
    if (state.has_camera_flags())
        out.cameraFlags = state.camera_flags();
    if (state.has_screencast_flags())
        out.screencastFlags = state.screencast_flags();
    if (state.has_hold_state())
        out.holdState = static_cast<std::uint8_t>(state.hold_state());
    return out;
}

} // namespace calls::sdk::detail

#pragma once

// Conversions between the public records and their wire form. The server side throws BadRequest
// for a message it cannot take; the handler turns it into an invalid-request answer.

#include "wire_types.h"
#include "rpc/client_records.h"
#include "rpc/server_events.h"

#include <grpcpp/support/status.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace calls::sdk::detail {

struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- Optional fields ----

template <class Message>
std::optional<std::string> optionalText(bool present, const Message& value)
{
    return present ? std::optional<std::string>(value) : std::nullopt;
}

// ---- Records of both ends ----

wire::MediaDevice toWire(const MediaDeviceInfo& device);
MediaDeviceInfo fromWire(const wire::MediaDevice& device);
wire::FastCallSetup toWire(const FastCallSetupInfo& info);
FastCallSetupInfo fromWire(const wire::FastCallSetup& info);
wire::FastCallError toWire(const FastCallErrorInfo& info);
FastCallErrorInfo fromWire(const wire::FastCallError& info);
wire::SessionInfo toWire(const SessionInfo& session);
SessionInfo fromWire(const wire::SessionInfo& session);
wire::TileGroup toWire(const TileGroupInfo& group);
TileGroupInfo fromWire(const wire::TileGroup& group);
wire::Volume toWire(const VolumeInfo& volume);
VolumeInfo fromWire(const wire::Volume& volume);
wire::Avatar toWire(const AvatarInfo& avatar);
AvatarInfo fromWire(const wire::Avatar& avatar);
void toWire(const UserInfo& user, wire::User& out);
UserInfo fromWire(const wire::User& user);
void toWire(const UserAvatar& item, wire::UserAvatar& out);
UserAvatar fromWire(const wire::UserAvatar& item);
void toWire(const CollectorSpec& spec, wire::Collector& out);
CollectorSpec fromWire(const wire::Collector& spec);
void toWire(const CallState& state, wire::CallState& out);
CallState fromWire(const wire::CallState& state);

// ---- Messenger end ----

wire::InternalParamsRequest toWire(const GetInternalParamsArgs& args);
wire::LoginRequest toWire(const LoginArgs& args);
wire::LogoutRequest toWire(const LogoutArgs& args);
wire::StartCallRequest toWire(const StartEmptyCallArgs& args);
wire::StartCallRequest toWire(const StartCallToPeerArgs& args);
wire::StartCallRequest toWire(const StartCallByLinkArgs& args);
wire::StartCallRequest toWire(const StartCallWithFastFailureArgs& args);
wire::ChangeMyMediaRequest toWire(const ChangeMyMediaArgs& args);
wire::ChangeMediaSettingsRequest toWire(const ChangeMediaSettingsArgs& args);
wire::ChangeCallWindowRequest toWire(const ChangeCallWindowArgs& args);
wire::ChangeVisiblePageRequest toWire(const ChangeVisiblePageArgs& args);
wire::ChangeHandStateRequest toWire(const ChangeHandStateArgs& args);
wire::ChangeViewModeRequest toWire(const ChangeViewModeArgs& args);
wire::CallIdRequest toWire(const HoldCallArgs& args);
wire::CallIdRequest toWire(const ResumeCallArgs& args);
wire::CallKeyArgs toWire(const EndCallArgs& args);
wire::ProcessIncomingCallRequest toWire(const ProcessIncomingCallArgs& args);
wire::PushConfigRequest toWire(const PushConfigArgs& args);
wire::PushCallMetadataRequest toWire(const PushCallMetadataArgs& args);
wire::SendDiagnosticsReportRequest toWire(const SendDiagnosticsReportArgs& args);
wire::CallStreamRequest toWire(const CallStreamArgs& args);
wire::PartyStreamRequest toWire(const PartyStreamArgs& args);
wire::ProvideRequest toWire(const DataCallToken& data);
wire::ProvideRequest toWire(const DataUsersInfo& data);
wire::ProvideRequest toWire(const DataUsersAvatars& data);
wire::ProvideRequest toWire(const DataContactListPage& data);
wire::ProvideRequest toWire(const DataContactListPageError& data);
wire::ProvideRequest toWire(const DataContactListClosed& data);

// Fills the fields every answer shares; the others are read by the overloads below.
void readReply(const grpc::Status& status, const wire::Reply& reply, ResponseBase& response);
void readReply(const grpc::Status& status, const wire::Reply& reply, GetInternalParamsResponse& response);
void readReply(const grpc::Status& status, const wire::Reply& reply, SendDiagnosticsReportResponse& response);

StatusNotification fromWire(const grpc::Status& status, const wire::Status& message);
CallNotification fromWire(const wire::CallEvent& message);
PartyNotification fromWire(const wire::PartyEvent& message);
DataNotification fromWire(const grpc::Status& status, const wire::DataMessage& message);

// ---- Service end ----

LoginRequestEvent fromWire(const wire::LoginRequest& request, std::string reqId);
LogoutRequestEvent fromWire(const wire::LogoutRequest& request, std::string reqId);
GetInternalParamsRequestEvent fromWire(const wire::InternalParamsRequest& request, std::uint64_t reqId);
NewCallRequestEvent fromWire(const wire::StartCallRequest& request, std::string reqId);
ChangeMyMediaRequestEvent fromWire(const wire::ChangeMyMediaRequest& request, std::string reqId);
ChangeMediaSettingsRequestEvent fromWire(const wire::ChangeMediaSettingsRequest& request, std::string reqId);
ChangeCallWindowRequestEvent fromWire(const wire::ChangeCallWindowRequest& request, std::string reqId);
ChangeVisiblePageRequestEvent fromWire(const wire::ChangeVisiblePageRequest& request, std::string reqId);
ChangeHandStateRequestEvent fromWire(const wire::ChangeHandStateRequest& request, std::string reqId);
ChangeViewModeRequestEvent fromWire(const wire::ChangeViewModeRequest& request, std::string reqId);
EndCallRequestEvent fromWire(const wire::CallKeyArgs& request, std::string reqId);
ProcessIncomingCallRequestEvent fromWire(const wire::ProcessIncomingCallRequest& request, std::string reqId);
ConfigEvent fromWire(const wire::PushConfigRequest& request, std::string reqId);
CallMetadataEvent fromWire(const wire::PushCallMetadataRequest& request, std::string reqId);
SendDiagnosticsReportRequestEvent fromWire(const wire::SendDiagnosticsReportRequest& request, std::string reqId);
CallKey callKeyOf(const wire::CallKeyArgs& key);

CallTokenDataEvent fromWire(const wire::CallTokenAnswer& answer, std::optional<std::string> reqId);
UsersInfoDataEvent fromWire(const wire::UsersInfoAnswer& answer, std::optional<std::string> reqId);
UsersAvatarsDataEvent fromWire(const wire::UsersAvatarsAnswer& answer, std::optional<std::string> reqId);
ContactListPageDataEvent fromWire(const wire::ContactListPageAnswer& answer, std::optional<std::string> reqId);
ContactListPageErrorDataEvent fromWire(const wire::ContactListPageErrorAnswer& answer, std::optional<std::string> reqId);
ContactListClosedDataEvent fromWire(const wire::ContactListClosedAnswer& answer, std::optional<std::string> reqId);

} // namespace calls::sdk::detail

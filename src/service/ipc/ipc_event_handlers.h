#pragma once

#include "rpc/server_events.h"

class IpcServerAdapter;

// What the adapter does with each request or data event of the messenger: convert it, write one
// log line and emit the matching got... signal. A handler keeps no state, checks nothing and answers
// nothing; it runs on whatever thread the RPC library calls it from.
namespace IpcEvents {

void handle(IpcServerAdapter& adapter, const calls::sdk::GetInternalParamsRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::LoginRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::LogoutRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::NewCallRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeCallWindowRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeMyMediaRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeMediaSettingsRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeVisiblePageRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeHandStateRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ChangeViewModeRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::HoldCallRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ResumeCallRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::EndCallRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ProcessIncomingCallRequestEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ConfigEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::CallMetadataEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::CallTokenDataEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::UsersInfoDataEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::UsersAvatarsDataEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ContactListPageDataEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ContactListPageErrorDataEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::ContactListClosedDataEvent& event);
void handle(IpcServerAdapter& adapter, const calls::sdk::SendDiagnosticsReportRequestEvent& event);

} // namespace IpcEvents

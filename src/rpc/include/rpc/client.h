#pragma once

// The messenger end of the link.

#include "rpc/client_records.h"
#include "rpc/config.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace calls::sdk {

template <class Record>
using Callback = std::function<void(const Record&)>;

// Every request returns the id of the operation, 0 when nothing was issued (the client is not
// started or was stopped); the callback is then dropped without running. Callbacks run one at a
// time and in order on a thread of the link (the one that read the answer when no other callback
// waits, else the client's own), never inside the call that issued the request; the operation
// itself ends on the client's own thread. A stream calls its callback once per notification until it ends (a last notification
// carries the result code of a failure; an orderly end and a cancellation carry none), is cancelled
// or the client stops; its callback is released right after.
class GrpcClientApi {
public:
    virtual ~GrpcClientApi() = default;

    // Ends a stream, or drops the answer of a request that is still under way.
    virtual void cancelOperation(unsigned long id) = 0;

    virtual std::uint64_t getInternalParams(GetInternalParamsArgs args, Callback<GetInternalParamsResponse> callback) = 0;
    virtual std::uint64_t login(LoginArgs args, Callback<LoginResponse> callback) = 0;
    virtual std::uint64_t logout(LogoutArgs args, Callback<LogoutResponse> callback) = 0;
    virtual std::uint64_t startEmptyCall(StartEmptyCallArgs args, Callback<StartCallResponse> callback) = 0;
    virtual std::uint64_t startCallToUser(StartCallToPeerArgs args, Callback<StartCallResponse> callback) = 0;
    virtual std::uint64_t startCallByLink(StartCallByLinkArgs args, Callback<StartCallResponse> callback) = 0;
    virtual std::uint64_t startCallWithFastFailure(StartCallWithFastFailureArgs args, Callback<StartCallResponse> callback) = 0;
    virtual std::uint64_t changeMyMedia(ChangeMyMediaArgs args, Callback<ChangeMyMediaResponse> callback) = 0;
    virtual std::uint64_t changeMediaSettings(ChangeMediaSettingsArgs args, Callback<ChangeMediaSettingsResponse> callback) = 0;
    virtual std::uint64_t changeCallWindow(ChangeCallWindowArgs args, Callback<ChangeCallWindowResponse> callback) = 0;
    virtual std::uint64_t changeVisiblePage(ChangeVisiblePageArgs args, Callback<ChangeVisiblePageResponse> callback) = 0;
    virtual std::uint64_t changeHandState(ChangeHandStateArgs args, Callback<ChangeHandStateResponse> callback) = 0;
    virtual std::uint64_t changeViewMode(ChangeViewModeArgs args, Callback<ChangeViewModeResponse> callback) = 0;
    virtual std::uint64_t holdCall(HoldCallArgs args, Callback<ChangeCallStateResponse> callback) = 0;
    virtual std::uint64_t resumeCall(ResumeCallArgs args, Callback<ChangeCallStateResponse> callback) = 0;
    virtual std::uint64_t endCall(EndCallArgs args, Callback<EndCallResponse> callback) = 0;
    virtual std::uint64_t getStatus(GetStatusArgs args, Callback<StatusNotification> callback) = 0;
    virtual std::uint64_t subscribeToStatusStream(StatusStreamArgs args, Callback<StatusNotification> callback) = 0;
    // The service replays what it knows of the call first, then every change.
    virtual std::uint64_t subscribeToCallStream(CallStreamArgs args, Callback<CallNotification> callback) = 0;
    virtual std::uint64_t processIncomingCall(ProcessIncomingCallArgs args, Callback<ProcessIncomingCallResponse> callback) = 0;
    virtual std::uint64_t pushConfig(PushConfigArgs args, Callback<PushConfigResponse> callback) = 0;
    virtual std::uint64_t pushCallMetadata(PushCallMetadataArgs args, Callback<PushCallMetadataResponse> callback) = 0;
    // The stream of the service's data requests.
    virtual std::uint64_t setupDataChannel(Callback<DataNotification> callback) = 0;
    virtual std::uint64_t provide(DataCallToken data, Callback<DataNotification> callback) = 0;
    virtual std::uint64_t provide(DataUsersInfo data, Callback<DataNotification> callback) = 0;
    virtual std::uint64_t provide(DataContactListPage data, Callback<DataNotification> callback) = 0;
    virtual std::uint64_t provide(DataContactListPageError data, Callback<DataNotification> callback) = 0;
    virtual std::uint64_t provide(DataContactListClosed data, Callback<DataNotification> callback) = 0;
    virtual std::uint64_t subscribeToPartyStream(PartyStreamArgs args, Callback<PartyNotification> callback) = 0;
    virtual std::uint64_t sendDiagnosticsReport(SendDiagnosticsReportArgs args,
                                                Callback<SendDiagnosticsReportResponse> callback) = 0;
    virtual std::uint64_t provide(DataUsersAvatars data, Callback<DataNotification> callback) = 0;
};

class GrpcClientControl {
public:
    virtual ~GrpcClientControl() = default;
    virtual void start() = 0;
    // Cancels every operation under way and releases its callback; waits for that unless it is
    // called inside one of its callbacks.
    virtual void stop() = 0;
};

class IGrpcClient : public GrpcClientApi, public GrpcClientControl {
public:
    ~IGrpcClient() override = default;
};

class Client final : public IGrpcClient {
public:
    // Throws std::runtime_error on a configuration it cannot serve (see Config).
    explicit Client(const Config& config);
    ~Client() override;

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void start() override;
    void stop() override;

    void cancelOperation(unsigned long id) override;

    std::uint64_t getInternalParams(GetInternalParamsArgs args, Callback<GetInternalParamsResponse> callback) override;
    std::uint64_t login(LoginArgs args, Callback<LoginResponse> callback) override;
    std::uint64_t logout(LogoutArgs args, Callback<LogoutResponse> callback) override;
    std::uint64_t startEmptyCall(StartEmptyCallArgs args, Callback<StartCallResponse> callback) override;
    std::uint64_t startCallToUser(StartCallToPeerArgs args, Callback<StartCallResponse> callback) override;
    std::uint64_t startCallByLink(StartCallByLinkArgs args, Callback<StartCallResponse> callback) override;
    std::uint64_t startCallWithFastFailure(StartCallWithFastFailureArgs args, Callback<StartCallResponse> callback) override;
    std::uint64_t changeMyMedia(ChangeMyMediaArgs args, Callback<ChangeMyMediaResponse> callback) override;
    std::uint64_t changeMediaSettings(ChangeMediaSettingsArgs args, Callback<ChangeMediaSettingsResponse> callback) override;
    std::uint64_t changeCallWindow(ChangeCallWindowArgs args, Callback<ChangeCallWindowResponse> callback) override;
    std::uint64_t changeVisiblePage(ChangeVisiblePageArgs args, Callback<ChangeVisiblePageResponse> callback) override;
    std::uint64_t changeHandState(ChangeHandStateArgs args, Callback<ChangeHandStateResponse> callback) override;
    std::uint64_t changeViewMode(ChangeViewModeArgs args, Callback<ChangeViewModeResponse> callback) override;
    std::uint64_t holdCall(HoldCallArgs args, Callback<ChangeCallStateResponse> callback) override;
    std::uint64_t resumeCall(ResumeCallArgs args, Callback<ChangeCallStateResponse> callback) override;
    std::uint64_t endCall(EndCallArgs args, Callback<EndCallResponse> callback) override;
    std::uint64_t getStatus(GetStatusArgs args, Callback<StatusNotification> callback) override;
    std::uint64_t subscribeToStatusStream(StatusStreamArgs args, Callback<StatusNotification> callback) override;
    std::uint64_t subscribeToCallStream(CallStreamArgs args, Callback<CallNotification> callback) override;
    std::uint64_t processIncomingCall(ProcessIncomingCallArgs args, Callback<ProcessIncomingCallResponse> callback) override;
    std::uint64_t pushConfig(PushConfigArgs args, Callback<PushConfigResponse> callback) override;
    std::uint64_t pushCallMetadata(PushCallMetadataArgs args, Callback<PushCallMetadataResponse> callback) override;
    std::uint64_t setupDataChannel(Callback<DataNotification> callback) override;
    std::uint64_t provide(DataCallToken data, Callback<DataNotification> callback) override;
    std::uint64_t provide(DataUsersInfo data, Callback<DataNotification> callback) override;
    std::uint64_t provide(DataContactListPage data, Callback<DataNotification> callback) override;
    std::uint64_t provide(DataContactListPageError data, Callback<DataNotification> callback) override;
    std::uint64_t provide(DataContactListClosed data, Callback<DataNotification> callback) override;
    std::uint64_t subscribeToPartyStream(PartyStreamArgs args, Callback<PartyNotification> callback) override;
    std::uint64_t sendDiagnosticsReport(SendDiagnosticsReportArgs args,
                                        Callback<SendDiagnosticsReportResponse> callback) override;
    std::uint64_t provide(DataUsersAvatars data, Callback<DataNotification> callback) override;

    class Core;

private:
    std::unique_ptr<Core> m_core;
};

} // namespace calls::sdk

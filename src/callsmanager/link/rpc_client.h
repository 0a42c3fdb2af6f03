#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "link/cert_generator.h"
#include "link/connection_config.h"
#include "foundation/not_nullable_ptr.h"
#include "rpc/client.h"

namespace Calls::Native {

class IGrpcClientFactory {
public:
    virtual ~IGrpcClientFactory() = default;
    virtual std::unique_ptr<calls::sdk::IGrpcClient> create(std::uint16_t port) = 0;
};

// Library clients for a port, with the client material of the current certificate generator.
class GrpcClientFactory final : public IGrpcClientFactory {
public:
    explicit GrpcClientFactory(std::shared_ptr<IRpcCertGeneratorFactory> certGeneratorFactory);

    std::unique_ptr<calls::sdk::IGrpcClient> create(std::uint16_t port) override;

private:
    Utilities::NotNullablePtr<std::shared_ptr<IRpcCertGeneratorFactory>> m_certGeneratorFactory;
};

// The one client object of the manager. The library client behind it is made for the service's
// current port at every start and dropped at every stop, so requesters keep one object across
// restarts of the service. Without a library client every request returns 0 and drops its callback.
class RpcClient final : public calls::sdk::IGrpcClient {
public:
    RpcClient(std::unique_ptr<IGrpcClientFactory> factory, std::shared_ptr<IConfig> config);
    ~RpcClient() override;

    void start() override;
    void stop() override;

    void cancelOperation(unsigned long id) override;

    std::uint64_t getInternalParams(calls::sdk::GetInternalParamsArgs args,
                                    calls::sdk::Callback<calls::sdk::GetInternalParamsResponse> callback) override;
    std::uint64_t login(calls::sdk::LoginArgs args, calls::sdk::Callback<calls::sdk::LoginResponse> callback) override;
    std::uint64_t logout(calls::sdk::LogoutArgs args, calls::sdk::Callback<calls::sdk::LogoutResponse> callback) override;
    std::uint64_t startEmptyCall(calls::sdk::StartEmptyCallArgs args,
                                 calls::sdk::Callback<calls::sdk::StartCallResponse> callback) override;
    std::uint64_t startCallToUser(calls::sdk::StartCallToPeerArgs args,
                                  calls::sdk::Callback<calls::sdk::StartCallResponse> callback) override;
    std::uint64_t startCallByLink(calls::sdk::StartCallByLinkArgs args,
                                  calls::sdk::Callback<calls::sdk::StartCallResponse> callback) override;
    std::uint64_t startCallWithFastFailure(calls::sdk::StartCallWithFastFailureArgs args,
                                           calls::sdk::Callback<calls::sdk::StartCallResponse> callback) override;
    std::uint64_t changeMyMedia(calls::sdk::ChangeMyMediaArgs args,
                                calls::sdk::Callback<calls::sdk::ChangeMyMediaResponse> callback) override;
    std::uint64_t changeMediaSettings(calls::sdk::ChangeMediaSettingsArgs args,
                                      calls::sdk::Callback<calls::sdk::ChangeMediaSettingsResponse> callback) override;
    std::uint64_t changeCallWindow(calls::sdk::ChangeCallWindowArgs args,
                                   calls::sdk::Callback<calls::sdk::ChangeCallWindowResponse> callback) override;
    std::uint64_t changeVisiblePage(calls::sdk::ChangeVisiblePageArgs args,
                                    calls::sdk::Callback<calls::sdk::ChangeVisiblePageResponse> callback) override;
    std::uint64_t changeHandState(calls::sdk::ChangeHandStateArgs args,
                                  calls::sdk::Callback<calls::sdk::ChangeHandStateResponse> callback) override;
    std::uint64_t changeViewMode(calls::sdk::ChangeViewModeArgs args,
                                 calls::sdk::Callback<calls::sdk::ChangeViewModeResponse> callback) override;
    std::uint64_t holdCall(calls::sdk::HoldCallArgs args,
                           calls::sdk::Callback<calls::sdk::ChangeCallStateResponse> callback) override;
    std::uint64_t resumeCall(calls::sdk::ResumeCallArgs args,
                             calls::sdk::Callback<calls::sdk::ChangeCallStateResponse> callback) override;
    std::uint64_t endCall(calls::sdk::EndCallArgs args, calls::sdk::Callback<calls::sdk::EndCallResponse> callback) override;
    std::uint64_t getStatus(calls::sdk::GetStatusArgs args,
                            calls::sdk::Callback<calls::sdk::StatusNotification> callback) override;
    std::uint64_t subscribeToStatusStream(calls::sdk::StatusStreamArgs args,
                                          calls::sdk::Callback<calls::sdk::StatusNotification> callback) override;
    std::uint64_t subscribeToCallStream(calls::sdk::CallStreamArgs args,
                                        calls::sdk::Callback<calls::sdk::CallNotification> callback) override;
    std::uint64_t processIncomingCall(calls::sdk::ProcessIncomingCallArgs args,
                                      calls::sdk::Callback<calls::sdk::ProcessIncomingCallResponse> callback) override;
    std::uint64_t pushConfig(calls::sdk::PushConfigArgs args,
                             calls::sdk::Callback<calls::sdk::PushConfigResponse> callback) override;
    std::uint64_t pushCallMetadata(calls::sdk::PushCallMetadataArgs args,
                                   calls::sdk::Callback<calls::sdk::PushCallMetadataResponse> callback) override;
    std::uint64_t setupDataChannel(calls::sdk::Callback<calls::sdk::DataNotification> callback) override;
    std::uint64_t provide(calls::sdk::DataCallToken data, calls::sdk::Callback<calls::sdk::DataNotification> callback) override;
    std::uint64_t provide(calls::sdk::DataUsersInfo data, calls::sdk::Callback<calls::sdk::DataNotification> callback) override;
    std::uint64_t provide(calls::sdk::DataContactListPage data,
                          calls::sdk::Callback<calls::sdk::DataNotification> callback) override;
    std::uint64_t provide(calls::sdk::DataContactListPageError data,
                          calls::sdk::Callback<calls::sdk::DataNotification> callback) override;
    std::uint64_t provide(calls::sdk::DataContactListClosed data,
                          calls::sdk::Callback<calls::sdk::DataNotification> callback) override;
    std::uint64_t subscribeToPartyStream(calls::sdk::PartyStreamArgs args,
                                         calls::sdk::Callback<calls::sdk::PartyNotification> callback) override;
    std::uint64_t sendDiagnosticsReport(calls::sdk::SendDiagnosticsReportArgs args,
                                        calls::sdk::Callback<calls::sdk::SendDiagnosticsReportResponse> callback) override;
    std::uint64_t provide(calls::sdk::DataUsersAvatars data,
                          calls::sdk::Callback<calls::sdk::DataNotification> callback) override;

private:
    // Runs the request on the library client under the lock; 0 without a library client.
    template <class Request>
    std::uint64_t forward(Request request);

    std::unique_ptr<IGrpcClientFactory> m_factory;
    std::shared_ptr<IConfig> m_config;
    std::unique_ptr<calls::sdk::IGrpcClient> m_client;
    std::mutex m_mutex;
};

} // namespace Calls::Native

#include "link/rpc_client.h"

#include <utility>

#include "foundation/check_exception.h"
#include "log.h"
#include "stream_lifetimes.h"

namespace Calls::Native {

GrpcClientFactory::GrpcClientFactory(std::shared_ptr<IRpcCertGeneratorFactory> certGeneratorFactory)
    : m_certGeneratorFactory(std::move(certGeneratorFactory))
{
}

std::unique_ptr<calls::sdk::IGrpcClient> GrpcClientFactory::create(std::uint16_t port)
{
    const auto generator = m_certGeneratorFactory->getRpcCertGenerator();
    calls::sdk::Config config;
    config.host = "localhost";
    config.port = port;
    config.statusStreamTimeToLive = ::Config::getStatusStreamTimeToLive();
    config.callSessionStreamTimeToLive = ::Config::getCallSessionStreamTimeToLive();
    config.dataStreamTimeToLive = ::Config::getDataStreamTimeToLive();
    config.rootCertificate = generator->getRootCert();
    config.certificate = generator->getClientCert();
    config.privateKey = generator->getClientKey();
    return std::make_unique<calls::sdk::Client>(config);
}

RpcClient::RpcClient(std::unique_ptr<IGrpcClientFactory> factory, std::shared_ptr<IConfig> config)
    : m_factory(std::move(factory))
    , m_config(std::move(config))
{
    if (!m_factory) {
        throw Utilities::CheckException("RpcClient: factory is empty!");
    }
    if (!m_config) {
        throw Utilities::CheckException("RpcClient: config is empty!");
    }
}

RpcClient::~RpcClient()
{
    try {
        stop();
    } catch (...) {
        CALLS_LOG(Logger::Severity::Error, "RpcClient::~RpcClient", "components/calls/native/src/rpc/rpc_client", "~RpcClient",
                  "{}", Utilities::GetCurrentExceptionInfo());
    }
}

void RpcClient::start()
{
    std::lock_guard lock(m_mutex);
    if (m_client) {
        return;
    }
    const auto port = m_config->getResolvedRpcPort();
    if (!port) {
        throw Utilities::CheckException("RpcClient: resolved RPC port is not available - the server must be started first!");
    }
    m_client = m_factory->create(*port);
    m_client->start();
}

void RpcClient::stop()
{
    std::unique_ptr<calls::sdk::IGrpcClient> client;
    {
        std::lock_guard lock(m_mutex);
        client = std::move(m_client);
    }
    // The library's stop waits for the callbacks under way, and those may issue requests through
    // this object: the lock is not held meanwhile.
    if (client) {
        client->stop();
    }
}

template <class Request>
std::uint64_t RpcClient::forward(Request request)
{
    std::lock_guard lock(m_mutex);
    if (!m_client) {
        return 0;
    }
    return request(*m_client);
}

void RpcClient::cancelOperation(unsigned long id)
{
    std::lock_guard lock(m_mutex);
    if (m_client) {
        m_client->cancelOperation(id);
    }
}

std::uint64_t RpcClient::setupDataChannel(calls::sdk::Callback<calls::sdk::DataNotification> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.setupDataChannel(std::move(callback)); });
}

std::uint64_t RpcClient::getInternalParams(calls::sdk::GetInternalParamsArgs args,
                                           calls::sdk::Callback<calls::sdk::GetInternalParamsResponse> callback)
{
    return forward(
        [&](calls::sdk::IGrpcClient& client) { return client.getInternalParams(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::login(calls::sdk::LoginArgs args, calls::sdk::Callback<calls::sdk::LoginResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.login(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::logout(calls::sdk::LogoutArgs args, calls::sdk::Callback<calls::sdk::LogoutResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.logout(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::startEmptyCall(calls::sdk::StartEmptyCallArgs args,
                                        calls::sdk::Callback<calls::sdk::StartCallResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.startEmptyCall(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::startCallToUser(calls::sdk::StartCallToPeerArgs args,
                                         calls::sdk::Callback<calls::sdk::StartCallResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.startCallToUser(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::startCallByLink(calls::sdk::StartCallByLinkArgs args,
                                         calls::sdk::Callback<calls::sdk::StartCallResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.startCallByLink(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::startCallWithFastFailure(calls::sdk::StartCallWithFastFailureArgs args,
                                                  calls::sdk::Callback<calls::sdk::StartCallResponse> callback)
{
    return forward(
        [&](calls::sdk::IGrpcClient& client) { return client.startCallWithFastFailure(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::changeMyMedia(calls::sdk::ChangeMyMediaArgs args,
                                       calls::sdk::Callback<calls::sdk::ChangeMyMediaResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.changeMyMedia(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::changeMediaSettings(calls::sdk::ChangeMediaSettingsArgs args,
                                             calls::sdk::Callback<calls::sdk::ChangeMediaSettingsResponse> callback)
{
    return forward(
        [&](calls::sdk::IGrpcClient& client) { return client.changeMediaSettings(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::changeCallWindow(calls::sdk::ChangeCallWindowArgs args,
                                          calls::sdk::Callback<calls::sdk::ChangeCallWindowResponse> callback)
{
    return forward(
        [&](calls::sdk::IGrpcClient& client) { return client.changeCallWindow(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::changeVisiblePage(calls::sdk::ChangeVisiblePageArgs args,
                                           calls::sdk::Callback<calls::sdk::ChangeVisiblePageResponse> callback)
{
    return forward(
        [&](calls::sdk::IGrpcClient& client) { return client.changeVisiblePage(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::changeHandState(calls::sdk::ChangeHandStateArgs args,
                                         calls::sdk::Callback<calls::sdk::ChangeHandStateResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.changeHandState(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::changeViewMode(calls::sdk::ChangeViewModeArgs args,
                                        calls::sdk::Callback<calls::sdk::ChangeViewModeResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.changeViewMode(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::holdCall(calls::sdk::HoldCallArgs args,
                                  calls::sdk::Callback<calls::sdk::ChangeCallStateResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.holdCall(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::resumeCall(calls::sdk::ResumeCallArgs args,
                                    calls::sdk::Callback<calls::sdk::ChangeCallStateResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.resumeCall(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::endCall(calls::sdk::EndCallArgs args, calls::sdk::Callback<calls::sdk::EndCallResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.endCall(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::getStatus(calls::sdk::GetStatusArgs args, calls::sdk::Callback<calls::sdk::StatusNotification> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.getStatus(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::subscribeToStatusStream(calls::sdk::StatusStreamArgs args,
                                                 calls::sdk::Callback<calls::sdk::StatusNotification> callback)
{
    return forward(
        [&](calls::sdk::IGrpcClient& client) { return client.subscribeToStatusStream(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::subscribeToCallStream(calls::sdk::CallStreamArgs args,
                                               calls::sdk::Callback<calls::sdk::CallNotification> callback)
{
    return forward(
        [&](calls::sdk::IGrpcClient& client) { return client.subscribeToCallStream(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::processIncomingCall(calls::sdk::ProcessIncomingCallArgs args,
                                             calls::sdk::Callback<calls::sdk::ProcessIncomingCallResponse> callback)
{
    return forward(
        [&](calls::sdk::IGrpcClient& client) { return client.processIncomingCall(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::pushConfig(calls::sdk::PushConfigArgs args,
                                    calls::sdk::Callback<calls::sdk::PushConfigResponse> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.pushConfig(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::pushCallMetadata(calls::sdk::PushCallMetadataArgs args,
                                          calls::sdk::Callback<calls::sdk::PushCallMetadataResponse> callback)
{
    return forward(
        [&](calls::sdk::IGrpcClient& client) { return client.pushCallMetadata(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::provide(calls::sdk::DataCallToken args, calls::sdk::Callback<calls::sdk::DataNotification> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.provide(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::provide(calls::sdk::DataUsersInfo args, calls::sdk::Callback<calls::sdk::DataNotification> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.provide(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::provide(calls::sdk::DataContactListPage args,
                                 calls::sdk::Callback<calls::sdk::DataNotification> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.provide(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::provide(calls::sdk::DataContactListPageError args,
                                 calls::sdk::Callback<calls::sdk::DataNotification> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.provide(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::provide(calls::sdk::DataContactListClosed args,
                                 calls::sdk::Callback<calls::sdk::DataNotification> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.provide(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::subscribeToPartyStream(calls::sdk::PartyStreamArgs args,
                                                calls::sdk::Callback<calls::sdk::PartyNotification> callback)
{
    return forward(
        [&](calls::sdk::IGrpcClient& client) { return client.subscribeToPartyStream(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::sendDiagnosticsReport(calls::sdk::SendDiagnosticsReportArgs args,
                                               calls::sdk::Callback<calls::sdk::SendDiagnosticsReportResponse> callback)
{
    return forward(
        [&](calls::sdk::IGrpcClient& client) { return client.sendDiagnosticsReport(std::move(args), std::move(callback)); });
}

std::uint64_t RpcClient::provide(calls::sdk::DataUsersAvatars args, calls::sdk::Callback<calls::sdk::DataNotification> callback)
{
    return forward([&](calls::sdk::IGrpcClient& client) { return client.provide(std::move(args), std::move(callback)); });
}

} // namespace Calls::Native

#include "calls/authorizer.h"

#include <utility>

#include "foundation/check_exception.h"
#include "log.h"

namespace Calls::Native {
namespace {

constexpr const char* kSource = "components/calls/native/src/authorizer";
constexpr const char* kCategory = "Authorizer";

#define AUTH_LOG(severity, function, ...) CALLS_LOG(::Logger::Severity::severity, kCategory, kSource, function, __VA_ARGS__)

template <class Response>
bool failed(const Response& response)
{
    return response.apiError != calls::sdk::result::Success;
}

} // namespace

std::shared_ptr<Authorizer> Authorizer::create(std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                               std::shared_ptr<IRpcDataProvider> dataProvider)
{
    return createShared(std::move(client), std::move(dataProvider));
}

Authorizer::Authorizer(std::shared_ptr<calls::sdk::GrpcClientApi> client, std::shared_ptr<IRpcDataProvider> dataProvider,
                       CreateGuard)
    : m_client(std::move(client))
    , m_dataProvider(std::move(dataProvider))
{
    if (!m_client) {
        throw Utilities::CheckException("Authorizer: grpcClient is empty!");
    }
    if (!m_dataProvider) {
        throw Utilities::CheckException("Authorizer: rpcDataProvider is empty!");
    }
}

void Authorizer::login(OvTypes::ContactId userId, std::string token, std::function<void(AuthorizationResult)> callback)
{
    if (!callback) {
        throw Utilities::CheckException("Authorizer::login callback is empty!");
    }
    std::optional<LoginCredentials> toSend;
    {
        std::lock_guard lock(m_mutex);
        // A login remembered before is dropped unanswered.
        m_login = LoginCredentials{userId, std::move(token), std::move(callback)};
        if (m_ready.load()) {
            toSend = m_login;
        }
    }
    if (toSend) {
        sendLogin(std::move(*toSend));
    }
}

void Authorizer::sendLogin(LoginCredentials credentials)
{
    calls::sdk::LoginArgs args;
    args.userId = credentials.user.toString();
    args.token = std::move(credentials.token);
    m_client->login(std::move(args), [callback = std::move(credentials.callback)](const calls::sdk::LoginResponse& response) {
        if (failed(response)) {
            AUTH_LOG(Error, "operator()", "Calls SDK Login failed! error code = {}", response.errorCode.value_or(0));
        }
        callback(failed(response) ? AuthorizationResult::Failed : AuthorizationResult::Success);
    });
}

void Authorizer::logout(OvTypes::ContactId userId, std::function<void(AuthorizationResult)> callback)
{
    deinitUser(userId);
    std::lock_guard lock(m_mutex);
    if (!m_login) {
        return;
    }
    calls::sdk::LogoutArgs args;
    args.userId = m_login->user.toString();
    m_login.reset();
    m_client->logout(std::move(args),
                     [weak = weak_from_this(), callback = std::move(callback)](const calls::sdk::LogoutResponse& response) {
                         if (weak.expired()) {
                             return;
                         }
                         if (failed(response)) {
                             AUTH_LOG(Error, "operator()", "Calls SDK Logout failed!");
                         }
                         // The messenger need not want the answer.
                         if (callback) {
                             callback(failed(response) ? AuthorizationResult::Failed : AuthorizationResult::Success);
                         }
                     });
}

void Authorizer::initUser(OvTypes::ContactId userId, std::shared_ptr<ICallsDataProvider> provider)
{
    AUTH_LOG(Info, "initUser", "initializing user {}", userId.value());
    m_dataProvider->addProvider(userId, std::move(provider));
}

void Authorizer::deinitUser(OvTypes::ContactId userId)
{
    AUTH_LOG(Info, "deinitUser", "deinitialize user {}", userId.value());
    m_dataProvider->removeProvider(userId);
}

void Authorizer::pushConfig(std::string config, std::function<void(ConfigResult)> callback)
{
    if (!callback) {
        throw Utilities::CheckException("Authorizer::pushConfig callback is empty!");
    }
    if (!m_ready.load()) {
        AUTH_LOG(Error, "pushConfig", "sdk service state is not running, push config failed!");
        return;
    }
    calls::sdk::PushConfigArgs args;
    args.config = std::move(config);
    m_client->pushConfig(std::move(args), [callback = std::move(callback)](const calls::sdk::PushConfigResponse& response) {
        if (failed(response)) {
            AUTH_LOG(Error, "operator()", "Calls SDK PushConfig failed! error code = {}", response.errorCode.value_or(0));
        }
        callback(failed(response) ? ConfigResult::Failed : ConfigResult::Success);
    });
}

void Authorizer::onSdkParamChanged(SdkParamId id, SdkParamValue value)
{
    if (id != SdkParamId::ServiceConnected) {
        return;
    }
    const auto* connected = std::get_if<bool>(&value);
    if (connected == nullptr) {
        return;
    }
    const bool wasReady = m_ready.exchange(*connected);
    if (wasReady || !*connected) {
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_login) {
        sendLogin(*m_login);
    }
}

#undef AUTH_LOG

} // namespace Calls::Native

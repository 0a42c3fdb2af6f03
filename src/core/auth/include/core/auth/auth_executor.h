#pragma once

// Runs one authorised REST action: loads the call-auth configuration, obtains a session key when
// none is held (or a fresh one is demanded), starts the action, and renews the session key when
// the action fails with server code 102 or refreshes the auth token when a session-key request
// fails with code 401, at most twice each. Every step after the entry runs as a task of the calls
// core's internal queue and nothing there waits: an execution is owned by its one pending step.

#include "core/api/http_client.h"
#include "core/auth/http_error_parser.h"
#include "core/exec/task_executor.h"
#include "core/types/call_auth.h"

#include <boost/thread/future.hpp>
#include <spdlog/spdlog.h>

#include <charconv>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace calls {

namespace auth_detail {

// The user id of a session-key answer: absent or empty gives 0; anything else must be decimal text
// naming a non-zero 64-bit number, so that a malformed answer cannot pass for a signed-in user.
std::int64_t sessionUserId(const std::optional<std::string>& uid);

void reportMissing(const char* expression, const char* message);

} // namespace auth_detail

template <class FutureResult>
class AuthExecutor {
public:
    using ActionStarter = std::function<boost::future<FutureResult>(const RestAuthConfig&)>;

    // Renewals allowed per execution, for each of the two server codes.
    static constexpr std::int32_t kRetries = 2;
    static constexpr std::int32_t kSessionExpiredCode = 102;
    static constexpr std::int32_t kUnauthorizedCode = 401;

    static boost::future<FutureResult> startAuthenticateAndExecute(std::shared_ptr<CallAuthManager> authMgr,
                                                                   std::shared_ptr<api::dozova::HTTPClient> httpClient,
                                                                   const HTTPClientBaseConfig& config,
                                                                   ActionStarter actionStarter, bool forceNewSessionKey)
    {
        if (!httpClient) {
            auth_detail::reportMissing("httpClient", "AuthExecutor requires HTTPClient");
            return boost::make_exceptional_future<FutureResult>(std::runtime_error("AuthExecutor requires HTTPClient"));
        }
        if (!authMgr) {
            auth_detail::reportMissing("authMgr", "AuthExecutor requires CallAuthManager");
            return boost::make_exceptional_future<FutureResult>(std::runtime_error("AuthExecutor requires CallAuthManager"));
        }
        Ptr self(
            new AuthExecutor(std::move(authMgr), std::move(httpClient), config, std::move(actionStarter), forceNewSessionKey));
        auto future = self->m_promise.get_future();
        startLoadAuthConfig(self);
        return future;
    }

    ~AuthExecutor() { spdlog::info("AuthExecutor: destroy"); }

    AuthExecutor(const AuthExecutor&) = delete;
    AuthExecutor& operator=(const AuthExecutor&) = delete;

private:
    // Each start hands the object over to its step's handler; when the start throws, the object
    // is still the caller's, which ends the execution with the failure.
    using Ptr = std::unique_ptr<AuthExecutor>;
    using Outcome = std::variant<FutureResult, std::string>;

    AuthExecutor(std::shared_ptr<CallAuthManager> authMgr, std::shared_ptr<api::dozova::HTTPClient> httpClient,
                 const HTTPClientBaseConfig& config, ActionStarter actionStarter, bool forceNewSessionKey)
        : m_httpClient(std::move(httpClient))
        , m_authMgr(std::move(authMgr))
        , m_taskExecutor(common::TaskExecutor::getInstanceRef())
        , m_actionStarter(std::move(actionStarter))
        , m_isAnonym(m_authMgr->isAnonym())
        , m_forceNewSessionKey(forceNewSessionKey)
    {
        m_restAuthConfig.httpConfig = config;
        m_restAuthConfig.userId = -1;
    }

    void takeConfig(const CallAuthConfig& config)
    {
        m_restAuthConfig.authToken = config.authToken;
        m_restAuthConfig.applicationKey = config.applicationKey;
        m_restAuthConfig.httpConfig.host = config.host;
    }

    static void startLoadAuthConfig(Ptr& self)
    {
        spdlog::debug("AuthExecutor: start load CallAuthConfig");
        auto future = self->m_authMgr->loadAuthConfig();
        auto& executor = self->m_taskExecutor;
        executor.then(future, common::TaskThread::internal,
                      [self = std::move(self)](boost::shared_future<CallAuthConfig> loaded) mutable {
                          onAuthConfigLoaded(std::move(self), std::move(loaded));
                      });
    }

    static void onAuthConfigLoaded(Ptr self, boost::shared_future<CallAuthConfig> loaded)
    {
        try {
            const CallAuthConfig config = loaded.get();
            self->takeConfig(config);
            if (self->m_forceNewSessionKey || !config.session) {
                spdlog::debug("AuthExecutor: load AuthConfig success, no session key, request it");
                startRequestSessionKey(self);
            } else {
                spdlog::debug("AuthExecutor: load AuthConfig success, present session key, try action");
                startAction(self, *config.session);
            }
        } catch (const std::exception& error) {
            spdlog::debug("AuthExecutor: load AuthConfig failed: {}", error.what());
            if (self) {
                terminate(std::move(self), Outcome(std::in_place_index<1>, error.what()));
            }
        }
    }

    static void startRequestSessionKey(Ptr& self)
    {
        spdlog::debug("AuthExecutor: start request SessionKey");
        auto future = self->m_httpClient->requestSessionKey(self->m_restAuthConfig, self->m_isAnonym ? 2 : 3);
        auto& executor = self->m_taskExecutor;
        executor.then(future, common::TaskThread::internal,
                      [self = std::move(self)](boost::future<api::dozova::AuthAnonymLoginResponse> received) mutable {
                          onSessionKeyReceived(std::move(self), std::move(received));
                      });
    }

    static void onSessionKeyReceived(Ptr self, boost::future<api::dozova::AuthAnonymLoginResponse> received)
    {
        try {
            const auto response = received.get();
            spdlog::debug("AuthExecutor: request SessionKey succeed, store it and start action");
            const AuthSession session{response.session_key, auth_detail::sessionUserId(response.uid)};
            self->m_authMgr->storeAuthSession(session);
            startAction(self, session);
        } catch (const std::exception& error) {
            if (!self) {
                return;
            }
            const std::string text = error.what();
            const auto parsed = HttpErrorParser::parse(text);
            spdlog::debug("AuthExecutor: request SessionKey failed: '{}', code {}, retries {}", text, parsed.code,
                          self->m_refreshRetriesLeft);
            if (parsed.code == kUnauthorizedCode && self->m_refreshRetriesLeft-- > 0) {
                startRefreshAuthToken(self);
                return;
            }
            terminate(std::move(self), Outcome(std::in_place_index<1>, text));
        }
    }

    static void startRefreshAuthToken(Ptr& self)
    {
        spdlog::debug("AuthExecutor: start refresh AuthToken");
        auto future = self->m_authMgr->refreshAuthConfig();
        auto& executor = self->m_taskExecutor;
        executor.then(future, common::TaskThread::internal,
                      [self = std::move(self)](boost::shared_future<CallAuthConfig> refreshed) mutable {
                          onAuthTokenRefreshed(std::move(self), std::move(refreshed));
                      });
    }

    static void onAuthTokenRefreshed(Ptr self, boost::shared_future<CallAuthConfig> refreshed)
    {
        try {
            const CallAuthConfig config = refreshed.get();
            spdlog::debug("AuthExecutor: refresh AuthToken succeed");
            self->takeConfig(config);
            // A session the refreshed configuration may carry belongs to the refused token.
            startRequestSessionKey(self);
        } catch (const std::exception& error) {
            spdlog::debug("AuthExecutor: refresh AuthToken failed: {}", error.what());
            if (self) {
                terminate(std::move(self),
                          Outcome(std::in_place_index<1>, std::string("Request for auth token failed : ") + error.what()));
            }
        }
    }

    static void startAction(Ptr& self, const AuthSession& session)
    {
        spdlog::debug("AuthExecutor: start action");
        self->m_sessionUserId = session.userId;
        self->m_restAuthConfig.sessionKey = session.sessionKey;
        self->m_restAuthConfig.userId = session.userId;
        auto future = self->m_actionStarter(self->m_restAuthConfig);
        auto& executor = self->m_taskExecutor;
        executor.then(future, common::TaskThread::internal,
                      [self = std::move(self)](boost::future<FutureResult> finished) mutable {
                          onActionFinished(std::move(self), std::move(finished));
                      });
    }

    static void onActionFinished(Ptr self, boost::future<FutureResult> finished)
    {
        try {
            FutureResult result = finished.get();
            if constexpr (std::is_same_v<FutureResult, api::dozova::ConversationParams>) {
                if (!self->m_isAnonym && self->m_sessionUserId) {
                    result.userId = *self->m_sessionUserId;
                }
            }
            spdlog::debug("AuthExecutor: action succeed");
            terminate(std::move(self), Outcome(std::in_place_index<0>, std::move(result)));
        } catch (const std::exception& error) {
            const std::string text = error.what();
            spdlog::debug("AuthExecutor: action failed: {}", text);
            const auto parsed = HttpErrorParser::parse(text);
            if (parsed.code == kSessionExpiredCode && self->m_sessionKeyRetriesLeft-- > 0) {
                startRequestSessionKey(self);
                return;
            }
            terminate(std::move(self), Outcome(std::in_place_index<1>, text));
        }
    }

    static void terminate(Ptr self, Outcome outcome)
    {
        if (outcome.index() == 0) {
            spdlog::debug("AuthExecutor: terminate with success");
            self->m_promise.set_value(std::move(std::get<0>(outcome)));
        } else {
            spdlog::debug("AuthExecutor: terminate with failure");
            self->m_promise.set_exception(std::runtime_error(std::get<1>(outcome)));
        }
    }

    std::int32_t m_refreshRetriesLeft = kRetries;
    std::int32_t m_sessionKeyRetriesLeft = kRetries;
    boost::promise<FutureResult> m_promise;
    std::shared_ptr<api::dozova::HTTPClient> m_httpClient;
    std::shared_ptr<CallAuthManager> m_authMgr;
    common::TaskExecutor& m_taskExecutor;
    ActionStarter m_actionStarter;
    bool m_isAnonym;
    bool m_forceNewSessionKey;
    std::optional<std::int64_t> m_sessionUserId;
    RestAuthConfig m_restAuthConfig;
};

// The executor as its users name it: a class whose static member template picks the result type.
struct AuthExecution {
    template <class R>
    static boost::future<R>
    startAuthenticateAndExecute(std::shared_ptr<CallAuthManager> authMgr, std::shared_ptr<api::dozova::HTTPClient> httpClient,
                                const HTTPClientBaseConfig& config,
                                std::function<boost::future<R>(const RestAuthConfig&)> actionStarter, bool forceNewSessionKey)
    {
        return AuthExecutor<R>::startAuthenticateAndExecute(std::move(authMgr), std::move(httpClient), config,
                                                            std::move(actionStarter), forceNewSessionKey);
    }
};

} // namespace calls

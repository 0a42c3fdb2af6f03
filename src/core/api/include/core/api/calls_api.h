#pragma once

// The calls core's one entry to the calls REST API: conversation operations under the
// authorisation executor, reports through the metrics sender, the API proxy setting and the
// network thread of the REST client.
//
// The neighbours it stands on are given by `Services`:
//   Services::AuthExecutor       static startAuthenticateAndExecute<R>(authManager, client, config, action, forceNewSessionKey)
//   Services::CallAuthManager    the call-authorisation manager, passed through
//   Services::FeatureConfig      the feature switches of a join
//   Services::capabilities(const FeatureConfig&) -> std::uint64_t, the client capabilities mask
//   Services::EncodedConversationParams
//   Services::decode(const EncodedConversationParams&, ConversationParams&, std::string& token) -> bool
// Every operation may be called from any thread; futures complete where the executor and the REST
// client complete them.

#include "core/api/http_client.h"
#include "core/api/metrics_sender.h"

#include <boost/thread/future.hpp>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace calls {

struct ApiProxy {
    std::string host;
    std::uint16_t port = 0;

    bool operator==(const ApiProxy&) const = default;
};

// The part of the REST API entry that the metrics collector uses: the server clock and the three
// report kinds, each under the given authorisation (which may be empty).
class CallsAPI {
public:
    virtual ~CallsAPI() = default;

    virtual boost::future<api::dozova::SystemGetInfoResponse> getServerTimeMs(std::shared_ptr<CallAuthManager> authManager) = 0;
    virtual boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                                     const api::dozova::ClientStatsData& data) = 0;
    virtual boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                                     const api::dozova::ClientSupportedCodecsData& data) = 0;
    virtual boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                                     const api::dozova::ExternalLogData& data) = 0;
};

template <class Services>
class CallsAPIImpl final : public CallsAPI, public std::enable_shared_from_this<CallsAPIImpl<Services>> {
public:
    using AuthManagerPtr = std::shared_ptr<typename Services::CallAuthManager>;
    using FeatureConfig = typename Services::FeatureConfig;
    using EncodedConversationParams = typename Services::EncodedConversationParams;
    using ConversationParams = api::dozova::ConversationParams;

    // `httpConfig` is the template of every request's connection.
    CallsAPIImpl(HTTPClientBaseConfig httpConfig, std::string deviceId, bool metricsEnabled, std::optional<std::string> proxyHost,
                 std::optional<std::uint16_t> proxyPort)
        : m_proxyHost(std::move(proxyHost))
        , m_proxyPort(proxyPort)
        , m_httpConfig(std::move(httpConfig))
        , m_client(std::make_shared<api::dozova::HTTPClientImpl>(m_httpConfig, std::move(deviceId)))
    {
        if (metricsEnabled) {
            m_metricsSender = std::make_unique<MetricsSenderHttp<typename Services::AuthExecutor>>(m_client);
        } else {
            m_metricsSender = std::make_unique<MetricsSenderNoop>();
        }
    }

    ~CallsAPIImpl()
    {
        // Requests already queued still run; the client is released only after its thread ended.
        m_client->stopAsync();
        m_client->join();
    }

    void runAsync() { m_client->runAsync(); }
    void stopAsync() { m_client->stopAsync(); }
    void join() { m_client->join(); }

    boost::future<bool> processMetricsAsync(std::function<void(const ApiCallMetric&)> callback)
    {
        return m_client->processMetricsAsync(std::move(callback));
    }

    std::optional<ApiProxy> getProxy() const
    {
        const std::lock_guard lock(m_mutex);
        if (!m_proxyHost || !m_proxyPort) {
            return std::nullopt;
        }
        return ApiProxy{*m_proxyHost, *m_proxyPort};
    }

    void setProxy(std::string host, std::uint16_t port)
    {
        const std::lock_guard lock(m_mutex);
        m_proxyHost = std::move(host);
        m_proxyPort = port;
    }

    void resetProxy()
    {
        const std::lock_guard lock(m_mutex);
        m_proxyHost.reset();
        m_proxyPort.reset();
    }

    boost::future<ConversationParams> joinAsExternal(AuthManagerPtr authManager, const std::string& link,
                                                     const std::string& externalId, const FeatureConfig& features, bool isVideo)
    {
        const std::uint64_t capabilities = Services::capabilities(features);
        return execute<ConversationParams>(
            std::move(authManager), false,
            [client = m_client, link, externalId, capabilities, isVideo](const RestAuthConfig& auth) {
                return client->joinAsExternal(link, auth, externalId, capabilities, isVideo);
            });
    }

    boost::future<ConversationParams> joinAsExternalAnon(AuthManagerPtr authManager, const std::string& link,
                                                         const std::string& externalId, const FeatureConfig& features,
                                                         bool isVideo)
    {
        const std::uint64_t capabilities = Services::capabilities(features);
        return execute<ConversationParams>(
            std::move(authManager), false,
            [client = m_client, link, externalId, capabilities, isVideo](const RestAuthConfig& auth) {
                return client->joinAsExternalAnon(link, auth, externalId, capabilities, isVideo);
            });
    }

    boost::future<ConversationParams> startAsExternal(AuthManagerPtr authManager, const std::string& externalId, bool isVideo,
                                                      bool createJoinLink, bool onlyAdminCanShareMovie,
                                                      std::optional<std::string> payload,
                                                      std::optional<std::vector<std::string>> externalIds)
    {
        return execute<ConversationParams>(std::move(authManager), false,
                                           [client = m_client, externalId, isVideo, createJoinLink, onlyAdminCanShareMovie,
                                            payload = std::move(payload),
                                            externalIds = std::move(externalIds)](const RestAuthConfig& auth) {
                                               return client->startAsExternal(auth, externalId, isVideo, createJoinLink,
                                                                              onlyAdminCanShareMovie, payload, externalIds);
                                           });
    }

    // Parameters delivered with the call are used when they decode and carry a token; otherwise
    // the server is asked.
    boost::future<ConversationParams> handleIncomingCall(AuthManagerPtr authManager, const std::string& conversationId,
                                                         const std::string& externalId,
                                                         std::optional<EncodedConversationParams> encoded)
    {
        return execute<ConversationParams>(
            std::move(authManager), false,
            [client = m_client, conversationId, externalId, encoded = std::move(encoded)](const RestAuthConfig& auth) {
                ConversationParams params;
                std::string token;
                if (!encoded || !Services::decode(*encoded, params, token) || token.empty()) {
                    return client->getConversationParams(conversationId, auth, externalId);
                }
                params.externalId = externalId;
                params.conversationId = conversationId;
                params.userId = auth.userId;
                params.endpoint.addQueryParams({{"conversationId", conversationId},
                                                {"userId", std::to_string(auth.userId)},
                                                {"tgt", "accept"},
                                                {"entityType", "USER"},
                                                {"token", token}},
                                               true);
                return boost::make_ready_future(std::move(params));
            });
    }

    // Always with a fresh session key; no request of its own.
    boost::future<ConversationParams> handleConcurrentIncomingCall(AuthManagerPtr authManager, const std::string& conversationId,
                                                                   const std::string& externalId,
                                                                   EncodedConversationParams encoded)
    {
        return execute<ConversationParams>(
            std::move(authManager), true, [conversationId, externalId, encoded = std::move(encoded)](const RestAuthConfig& auth) {
                ConversationParams params;
                std::string token;
                if (!Services::decode(encoded, params, token)) {
                    constexpr const char* kInvalid =
                        "CallsAPIImpl: failed to handle a concurrent incoming call due to invalid conversation params";
                    spdlog::debug("CallsAPIImpl::handleConcurrentIncomingCall(): {}", kInvalid);
                    return boost::make_exceptional_future<ConversationParams>(std::runtime_error(kInvalid));
                }
                params.externalId = externalId;
                params.conversationId = conversationId;
                params.userId = auth.userId;
                return boost::make_ready_future(std::move(params));
            });
    }

    boost::future<api::dozova::EmptyResponse> hangupIncomingCall(AuthManagerPtr authManager, const std::string& conversationId,
                                                                 api::dozova::HangupIncomingReason reason)
    {
        return execute<api::dozova::EmptyResponse>(std::move(authManager), false,
                                                   [client = m_client, conversationId, reason](const RestAuthConfig& auth) {
                                                       return client->hangupIncomingCall(auth, conversationId, reason);
                                                   });
    }

    // Nobody waits for the outcome.
    void hangupIncomingCallDetached(AuthManagerPtr authManager, std::string_view conversationId,
                                    api::dozova::HangupIncomingReason reason)
    {
        hangupIncomingCall(std::move(authManager), std::string(conversationId), reason);
    }

    boost::future<api::dozova::VOvivGetExternalIdsByDozovaIdsResponse> getExternalIDs(AuthManagerPtr authManager,
                                                                                      std::vector<std::int64_t> uids)
    {
        return execute<api::dozova::VOvivGetExternalIdsByDozovaIdsResponse>(
            std::move(authManager), false, [client = m_client, uids = std::move(uids)](const RestAuthConfig& auth) {
                return client->getExternalIDs(auth, uids);
            });
    }

    boost::future<api::dozova::VOvivRemoveHistoryRecordsResponse>
    removeCallHistoryRecords(AuthManagerPtr authManager, const std::vector<std::int64_t>& recordIds)
    {
        return execute<api::dozova::VOvivRemoveHistoryRecordsResponse>(
            std::move(authManager), false, [client = m_client, recordIds](const RestAuthConfig& auth) {
                return client->removeCallHistoryRecords(auth, recordIds);
            });
    }

    boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                             const api::dozova::ClientStatsData& data) override
    {
        return m_metricsSender->sendStatistics(std::move(authManager), data, snapshot());
    }
    boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                             const api::dozova::ClientSupportedCodecsData& data) override
    {
        return m_metricsSender->sendStatistics(std::move(authManager), data, snapshot());
    }
    boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                             const api::dozova::ExternalLogData& data) override
    {
        return m_metricsSender->sendStatistics(std::move(authManager), data, snapshot());
    }
    boost::future<api::dozova::SystemGetInfoResponse> getServerTimeMs(std::shared_ptr<CallAuthManager> authManager) override
    {
        return m_metricsSender->getServerTimeMs(std::move(authManager), snapshot());
    }

private:
    // The connection template with the proxy in force now; later proxy changes leave it as it is.
    // The proxy is the first hop: its port is the one connected to, the API's port the tunnel's.
    HTTPClientBaseConfig snapshot() const
    {
        const std::lock_guard lock(m_mutex);
        HTTPClientBaseConfig config = m_httpConfig;
        config.proxyHost = m_proxyHost;
        if (m_proxyHost && m_proxyPort) {
            config.connectPort = m_proxyPort;
        }
        return config;
    }

    template <class R, class Action>
    boost::future<R> execute(AuthManagerPtr authManager, bool forceNewSessionKey, Action action)
    {
        return Services::AuthExecutor::template startAuthenticateAndExecute<R>(
            std::move(authManager), m_client, snapshot(),
            std::function<boost::future<R>(const RestAuthConfig&)>(std::move(action)), forceNewSessionKey);
    }

    mutable std::mutex m_mutex; // guards the proxy
    std::optional<std::string> m_proxyHost;
    std::optional<std::uint16_t> m_proxyPort;
    HTTPClientBaseConfig m_httpConfig;
    std::shared_ptr<api::dozova::HTTPClientImpl> m_client;
    std::unique_ptr<MetricsSenderStrategy> m_metricsSender;
};

} // namespace calls

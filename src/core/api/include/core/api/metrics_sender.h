#pragma once

// Where the calls core's statistics reports and server clock queries go: to the calls REST API, or,
// with metrics switched off, only to the debug log.

#include "core/api/http_client.h"
#include "core/api/stats_records.h"

#include <boost/thread/future.hpp>
#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <utility>

namespace calls {

class CallAuthManager;

class MetricsSenderStrategy {
public:
    virtual ~MetricsSenderStrategy() = default;

    virtual boost::future<api::dozova::SystemGetInfoResponse> getServerTimeMs(std::shared_ptr<CallAuthManager> authManager,
                                                                              const HTTPClientBaseConfig& config) = 0;
    virtual boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                                     const api::dozova::ClientStatsData& data,
                                                                     const HTTPClientBaseConfig& config) = 0;
    virtual boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                                     const api::dozova::ClientSupportedCodecsData& data,
                                                                     const HTTPClientBaseConfig& config) = 0;
    virtual boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                                     const api::dozova::ExternalLogData& data,
                                                                     const HTTPClientBaseConfig& config) = 0;
};

// Sends nothing: each report is logged as indented JSON and answered at once; the server clock is
// the local one.
class MetricsSenderNoop final : public MetricsSenderStrategy {
public:
    MetricsSenderNoop();

    boost::future<api::dozova::SystemGetInfoResponse> getServerTimeMs(std::shared_ptr<CallAuthManager> authManager,
                                                                      const HTTPClientBaseConfig& config) override;
    boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                             const api::dozova::ClientStatsData& data,
                                                             const HTTPClientBaseConfig& config) override;
    boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                             const api::dozova::ClientSupportedCodecsData& data,
                                                             const HTTPClientBaseConfig& config) override;
    boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                             const api::dozova::ExternalLogData& data,
                                                             const HTTPClientBaseConfig& config) override;
};

// Sends through the REST client, each request under the authorisation executor, which supplies the
// session key. `Executor` offers the executor's static
//   startAuthenticateAndExecute<R>(authManager, client, config, action, forceNewSessionKey).
template <class Executor>
class MetricsSenderHttp final : public MetricsSenderStrategy {
public:
    explicit MetricsSenderHttp(std::shared_ptr<api::dozova::HTTPClient> client)
        : m_client(std::move(client))
    {
        spdlog::debug("MetricsSenderHttp::MetricsSenderHttp(): HTTP metrics sender: creating");
    }

    boost::future<api::dozova::SystemGetInfoResponse> getServerTimeMs(std::shared_ptr<CallAuthManager> authManager,
                                                                      const HTTPClientBaseConfig& config) override
    {
        return run<api::dozova::SystemGetInfoResponse>(
            std::move(authManager), config,
            [](api::dozova::HTTPClient& client, const RestAuthConfig& auth) { return client.getServerTimeMs(auth); });
    }
    boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                             const api::dozova::ClientStatsData& data,
                                                             const HTTPClientBaseConfig& config) override
    {
        return sendReport(std::move(authManager), data, config);
    }
    boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                             const api::dozova::ClientSupportedCodecsData& data,
                                                             const HTTPClientBaseConfig& config) override
    {
        return sendReport(std::move(authManager), data, config);
    }
    boost::future<api::dozova::EmptyResponse> sendStatistics(std::shared_ptr<CallAuthManager> authManager,
                                                             const api::dozova::ExternalLogData& data,
                                                             const HTTPClientBaseConfig& config) override
    {
        return sendReport(std::move(authManager), data, config);
    }

private:
    // The action owns a copy of the report and a reference to the client, so neither the caller's
    // record nor this sender need to outlive it.
    template <class Report>
    boost::future<api::dozova::EmptyResponse> sendReport(std::shared_ptr<CallAuthManager> authManager, const Report& data,
                                                         const HTTPClientBaseConfig& config)
    {
        return run<api::dozova::EmptyResponse>(
            std::move(authManager), config,
            [data](api::dozova::HTTPClient& client, const RestAuthConfig& auth) { return client.sendStatistics(auth, data); });
    }

    template <class R, class Request>
    boost::future<R> run(std::shared_ptr<CallAuthManager> authManager, const HTTPClientBaseConfig& config, Request request)
    {
        std::function<boost::future<R>(const RestAuthConfig&)> action = [client = m_client, request](const RestAuthConfig& auth) {
            return request(*client, auth);
        };
        return Executor::template startAuthenticateAndExecute<R>(std::move(authManager), m_client, config, std::move(action),
                                                                 false);
    }

    std::shared_ptr<api::dozova::HTTPClient> m_client;
};

} // namespace calls

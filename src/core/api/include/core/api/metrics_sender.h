#pragma once

// Where the calls core's statistics reports and server clock queries go: to the calls REST API, or,
// with metrics switched off, only to the debug log.

#include "core/api/http_client_base.h"
#include "core/api/stats_records.h"

#include <boost/thread/future.hpp>

#include <memory>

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

} // namespace calls

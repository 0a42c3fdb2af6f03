#include "core/api/metrics_sender.h"

#include "core/api/rest_forms.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace calls {

namespace {

template <class Report>
boost::future<api::dozova::EmptyResponse> logReport(const Report& data)
{
    spdlog::debug("MetricsSenderNoop::sendStatistics(): Noop metrics sender:\n{}", api::dozova::toJsonString(data, true));
    return boost::make_ready_future(api::dozova::EmptyResponse{});
}

} // namespace

MetricsSenderNoop::MetricsSenderNoop() { spdlog::debug("MetricsSenderNoop::MetricsSenderNoop(): Noop metrics sender: creating"); }

boost::future<api::dozova::SystemGetInfoResponse> MetricsSenderNoop::getServerTimeMs(std::shared_ptr<CallAuthManager>,
                                                                                     const HTTPClientBaseConfig&)
{
    spdlog::debug("MetricsSenderNoop::getServerTimeMs(): Noop metrics sender: get server time");
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    return boost::make_ready_future(api::dozova::SystemGetInfoResponse{now.count()});
}

boost::future<api::dozova::EmptyResponse> MetricsSenderNoop::sendStatistics(std::shared_ptr<CallAuthManager>,
                                                                            const api::dozova::ClientStatsData& data,
                                                                            const HTTPClientBaseConfig&)
{
    return logReport(data);
}

boost::future<api::dozova::EmptyResponse> MetricsSenderNoop::sendStatistics(std::shared_ptr<CallAuthManager>,
                                                                            const api::dozova::ClientSupportedCodecsData& data,
                                                                            const HTTPClientBaseConfig&)
{
    return logReport(data);
}

boost::future<api::dozova::EmptyResponse> MetricsSenderNoop::sendStatistics(std::shared_ptr<CallAuthManager>,
                                                                            const api::dozova::ExternalLogData& data,
                                                                            const HTTPClientBaseConfig&)
{
    return logReport(data);
}

} // namespace calls

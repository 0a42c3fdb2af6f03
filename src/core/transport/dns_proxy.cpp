#include "core/transport/dns_proxy.h"

#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <stdexcept>

namespace calls {

DNSProxy::DNSProxy(boost::asio::any_io_executor executor)
    : m_resolver(std::move(executor))
{
}

void DNSProxy::addName(std::string host, std::vector<std::string> addresses)
{
    spdlog::default_logger_raw()->info("DNS proxy: add name {} -> {}", host, fmt::join(addresses, ", "));
    m_cache.emplace(std::move(host), std::move(addresses));
}

void DNSProxy::asyncResolve(std::string host, std::string_view service, Handler handler)
{
    spdlog::default_logger_raw()->debug("DNS proxy: request for {}:{}", host, service);
    const auto cached = m_cache.find(host);
    if (cached == m_cache.end()) {
        m_resolver.async_resolve(host, service, boost::asio::ip::tcp::resolver::flags(),
                                 [handler = std::move(handler)](const boost::system::error_code& error, Results results) {
                                     spdlog::default_logger_raw()->debug("DNS proxy: response recevied");
                                     handler(error, std::move(results));
                                 });
        return;
    }
    spdlog::default_logger_raw()->debug("DNS proxy: cached found");
    std::vector<boost::asio::ip::tcp::endpoint> endpoints;
    try {
        const auto port = std::stoi(std::string(service));
        for (const auto& address : cached->second)
            endpoints.emplace_back(boost::asio::ip::make_address_v4(address), static_cast<unsigned short>(port));
    } catch (const std::exception& e) {
        // Thrown on the network thread this would end its loop: the DNS step fails instead.
        spdlog::default_logger_raw()->error("DNS proxy: cached entry of {} is not usable: {}", host, e.what());
        handler(make_error_code(boost::system::errc::invalid_argument), Results());
        return;
    }
    handler({}, Results::create(endpoints.begin(), endpoints.end(), host, std::string(service)));
}

void DNSProxy::cancel() { m_resolver.cancel(); }

} // namespace calls

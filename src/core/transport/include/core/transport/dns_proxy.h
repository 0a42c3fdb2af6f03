#pragma once

// Name resolution of one connection attempt: hosts whose addresses the owner already knows are
// answered from that list at once, any other host goes to the system resolver.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace calls {

class DNSProxy {
public:
    using Results = boost::asio::ip::tcp::resolver::results_type;
    using Handler = std::function<void(const boost::system::error_code&, Results)>;

    explicit DNSProxy(boost::asio::any_io_executor executor);

    // The first list given for a host stays.
    void addName(std::string host, std::vector<std::string> addresses);
    // A known host completes inside this call; any other completes on the executor. A known
    // address or a port that cannot make an endpoint completes with invalid_argument.
    void asyncResolve(std::string host, std::string_view service, Handler handler);
    // A pending system resolution completes with operation_aborted.
    void cancel();

private:
    boost::asio::ip::tcp::resolver m_resolver;
    std::unordered_map<std::string, std::vector<std::string>> m_cache;
};

} // namespace calls

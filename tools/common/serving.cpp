#include "tool_http/serving.h"

#include <boost/asio/executor_work_guard.hpp>
#include <spdlog/spdlog.h>

namespace rudiv::toolhttp {

namespace asio = boost::asio;

void runUntilStopped(asio::io_context& io, std::string_view owner)
{
    const auto guard = asio::make_work_guard(io);
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception& e) {
            spdlog::error("{}::run(): {}", owner, e.what());
        }
    }
}

std::unique_ptr<asio::signal_set> stopOnTerminationSignals(asio::io_context& io)
{
    auto signals = std::make_unique<asio::signal_set>(io, SIGINT, SIGTERM);
    signals->async_wait([&io](boost::system::error_code error, int) {
        if (!error)
            io.stop();
    });
    return signals;
}

} // namespace rudiv::toolhttp

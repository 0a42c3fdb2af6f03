#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <spdlog/spdlog.h>

#include <iostream>
#include <memory>
#include <string_view>

namespace rudiv::toolhttp {

// Runs io on the calling thread until it is stopped. An exception out of one exchange is logged and
// serving goes on: one broken exchange must not end the server for everyone else.
void runUntilStopped(boost::asio::io_context& io, std::string_view owner);

// SIGINT and SIGTERM stop io.
std::unique_ptr<boost::asio::signal_set> stopOnTerminationSignals(boost::asio::io_context& io);

// The end of a stand-in's main: the server made from options prints its ports as the one line on
// standard output, for whoever started it, and serves until a termination signal.
template <class Server, class Options>
int serveFromMain(std::string_view program, const Options& options)
{
    try {
        Server server(options);
        server.stopOnTerminationSignals();
        std::cout << server.portsJson() << std::endl;
        spdlog::info("{}: serving {}", program, server.portsJson());
        server.run();
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace rudiv::toolhttp

// calls-server: the local stand-in of the calls servers for tests and the main job.
#include "calls_server.h"
#include "tool_http/serving.h"
#include "tool_http/tls_context.h"

#include <boost/program_options.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <iostream>

namespace po = boost::program_options;
using rudiv::callsserver::CallsServer;
using rudiv::callsserver::CallsServerOptions;

using rudiv::toolhttp::readWholeFile;

int main(int argc, char** argv)
{
    // Standard output carries only the line with the ports.
    spdlog::set_default_logger(spdlog::stderr_color_mt("calls-server"));
    CallsServerOptions options;
    std::string certificate;
    std::string key;
    std::vector<std::string> users;
    int pingMs = 0;
    po::options_description description("calls-server: REST (HTTPS), signaling (WSS), STUN and test control on 127.0.0.1");
    description.add_options()("help", "show this text")(
        "cert", po::value(&certificate)->required(), "PEM file of the TLS certificate chain")("key", po::value(&key)->required(),
                                                                                              "PEM file of the TLS private key")(
        "rest-port", po::value(&options.restPort)->default_value(0),
        "REST port, 0 for any free one")("signaling-port", po::value(&options.signalingPort)->default_value(0), "signaling port")(
        "control-port", po::value(&options.controlPort)->default_value(0),
        "test control port (plain HTTP)")("stun-port", po::value(&options.stunPort)->default_value(0), "STUN port (UDP)")(
        "user", po::value(&users), "a user who can log in, EXTERNAL_ID:TOKEN (repeatable)")(
        "app-key", po::value(&options.applicationKeys), "an accepted application key (repeatable; default: the service's two)")(
        "ping-ms", po::value(&pingMs)->default_value(4000), "period of the signaling \"ping\" in milliseconds");
    try {
        po::variables_map values;
        po::store(po::parse_command_line(argc, argv, description), values);
        if (values.count("help")) {
            std::cout << description << '\n';
            return 0;
        }
        po::notify(values);
        options.certificateChain = readWholeFile(certificate);
        options.privateKey = readWholeFile(key);
        for (const std::string& user : users) {
            const auto colon = user.find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == user.size())
                throw std::runtime_error("--user takes EXTERNAL_ID:TOKEN, not " + user);
            options.users.emplace_back(user.substr(0, colon), user.substr(colon + 1));
        }
        if (pingMs <= 0)
            throw std::runtime_error("--ping-ms must be positive");
        options.limits.pingInterval = std::chrono::milliseconds(pingMs);
    } catch (const std::exception& e) {
        std::cerr << "calls-server: " << e.what() << "\n\n" << description << '\n';
        return 2;
    }

    return rudiv::toolhttp::serveFromMain<CallsServer>("calls-server", options);
}

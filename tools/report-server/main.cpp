// report-server: the local stand-in of the reporting service for tests.
#include "report_server.h"
#include "tool_http/serving.h"
#include "tool_http/tls_context.h"

#ifdef REPORT_SERVER_TEST_CA
#include "test_support/pki.h"
#endif

#include <boost/program_options.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <iostream>

namespace po = boost::program_options;
using rudiv::reportserver::ReportServer;
using rudiv::reportserver::ReportServerOptions;
using rudiv::toolhttp::readWholeFile;

int main(int argc, char** argv)
{
    // Standard output carries only the line with the ports.
    spdlog::set_default_logger(spdlog::stderr_color_mt("report-server"));
    ReportServerOptions options;
    std::string certificate;
    std::string key;
    std::string caOut;
    int exchangeMs = 0;
    po::options_description description(
        "report-server: the reporting service's API (HTTPS) and test control (HTTP) on 127.0.0.1");
    description.add_options()("help", "show this text")("cert", po::value(&certificate), "PEM file of the TLS certificate chain")(
        "key", po::value(&key), "PEM file of the TLS private key")(
        "ca-out", po::value(&caOut), "without --cert and --key: make a test authority and write its certificate (PEM) here")(
        "report-port", po::value(&options.reportPort)->default_value(0), "HTTPS port, 0 for any free one")(
        "control-port", po::value(&options.controlPort)->default_value(0), "test control port (plain HTTP)")(
        "exchange-ms", po::value(&exchangeMs)->default_value(30000),
        "the longest one connection may take, in milliseconds (a stalled answer lasts this long)")(
        "body-limit", po::value(&options.limits.bodyLimit)->default_value(options.limits.bodyLimit), "largest request body");
    try {
        po::variables_map values;
        po::store(po::parse_command_line(argc, argv, description), values);
        if (values.count("help")) {
            std::cout << description << '\n';
            return 0;
        }
        po::notify(values);
        if (exchangeMs <= 0)
            throw std::runtime_error("--exchange-ms must be positive");
        options.limits.exchangeTimeout = std::chrono::milliseconds(exchangeMs);
        options.limits.handshakeTimeout = std::min(options.limits.handshakeTimeout, options.limits.exchangeTimeout);
        if (!certificate.empty() && !key.empty()) {
            options.certificateChain = readWholeFile(certificate);
            options.privateKey = readWholeFile(key);
        } else if (!caOut.empty() && certificate.empty() && key.empty()) {
#ifdef REPORT_SERVER_TEST_CA
            const rudiv::test_support::CertificateAuthority authority("Report server");
            const rudiv::test_support::Identity identity = authority.issueServer();
            options.certificateChain = identity.certificate;
            options.privateKey = identity.privateKey;
            std::ofstream out(caOut, std::ios::binary | std::ios::trunc);
            out << authority.rootPem();
            if (!out.flush())
                throw std::runtime_error("cannot write " + caOut);
#else
            throw std::runtime_error("--ca-out needs a build with the test support module");
#endif
        } else {
            throw std::runtime_error("give --cert and --key, or --ca-out");
        }
    } catch (const std::exception& e) {
        std::cerr << "report-server: " << e.what() << "\n\n" << description << '\n';
        return 2;
    }

    return rudiv::toolhttp::serveFromMain<ReportServer>("report-server", options);
}

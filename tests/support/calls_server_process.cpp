#include "test_support/calls_server_process.h"

#include "test_support/pki.h"
#include "test_support/report_server_process.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace rudiv::test_support {

CallsServerProcess::CallsServerProcess(const Options& options)
{
    std::random_device random;
    m_folder = std::filesystem::temp_directory_path() /
        ("calls-server-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(m_folder);
    const CertificateAuthority authority("Calls servers");
    CertificateSpec spec;
    spec.commonName = "Calls servers";
    spec.dnsNames = options.hostNames;
    spec.dnsNames.push_back("localhost");
    spec.ipAddresses = {"127.0.0.1"};
    const Identity identity = authority.issue(spec);
    std::ofstream(caFile()) << authority.rootPem();
    std::ofstream(m_folder / "server.pem") << identity.certificate;
    std::ofstream(m_folder / "server.key") << identity.privateKey;

    std::vector<std::string> arguments{options.program,
                                       "--cert",
                                       (m_folder / "server.pem").string(),
                                       "--key",
                                       (m_folder / "server.key").string(),
                                       "--rest-port",
                                       std::to_string(options.restPort)};
    for (const auto& user : options.users) {
        arguments.push_back("--user");
        arguments.push_back(user);
    }
    m_program = std::make_unique<ChildProcess>(std::move(arguments), logFile());
    const auto line = m_program->readLine();
    try {
        const auto ports = boost::json::parse(line).as_object();
        m_restPort = static_cast<int>(ports.at("rest").as_int64());
        m_controlPort = static_cast<int>(ports.at("control").as_int64());
    } catch (const std::exception&) {
        std::ifstream log(logFile());
        std::stringstream text;
        text << log.rdbuf();
        throw std::runtime_error("calls-server did not tell its ports: \"" + line + "\"; its log:\n" + text.str());
    }
}

CallsServerProcess::~CallsServerProcess()
{
    m_program.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string CallsServerProcess::caFile() const { return (m_folder / "ca.pem").string(); }

std::string CallsServerProcess::logFile() const { return (m_folder / "server.log").string(); }

std::string CallsServerProcess::controlUrl(const std::string& target) const
{
    return "http://127.0.0.1:" + std::to_string(m_controlPort) + target;
}

boost::json::array CallsServerProcess::journal()
{
    const auto read = httpRequest(controlUrl("/journal"), "GET");
    if (read.status != 200)
        throw std::runtime_error("the journal could not be read: " + read.error + read.body);
    return boost::json::parse(read.body).at("entries").as_array();
}

std::string CallsServerProcess::report()
{
    std::ifstream log(logFile());
    std::stringstream text;
    text << "--- calls-server log\n" << log.rdbuf() << "--- calls-server journal\n";
    try {
        for (const auto& entry : journal())
            text << boost::json::serialize(entry) << '\n';
    } catch (const std::exception& e) {
        text << e.what() << '\n';
    }
    return text.str();
}

std::optional<boost::json::object> CallsServerProcess::waitForIncoming(const std::string& callerExternalId,
                                                                       std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto read = httpRequest(controlUrl("/incoming"), "GET");
        if (read.status == 200) {
            for (const auto& call : boost::json::parse(read.body).at("calls").as_array()) {
                if (call.at("callerExternalId") == boost::json::value(callerExternalId))
                    return call.as_object();
            }
        }
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace rudiv::test_support

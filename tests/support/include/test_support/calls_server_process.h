#pragma once

// The calls-server program (the calls servers' stand-in) as end-to-end tests run it: a test
// authority of its own whose root the clients trust through SSL_CERT_FILE, a server certificate for
// 127.0.0.1, localhost and the names given, users who log in with their call tokens, its log in a
// file, and the control port (plain HTTP) for its journal and pending incoming calls.

#include "test_support/child_process.h"

#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rudiv::test_support {

class CallsServerProcess {
public:
    struct Options {
        // The calls-server's path.
        std::string program;
        // 0: any free port.
        int restPort = 0;
        // Further names of the server certificate.
        std::vector<std::string> hostNames;
        // EXTERNAL_ID:TOKEN each.
        std::vector<std::string> users;
    };
    // Throws when the server does not tell its ports.
    explicit CallsServerProcess(const Options& options);
    ~CallsServerProcess();

    const std::filesystem::path& folder() const { return m_folder; }
    // The authority's root certificate (PEM), for SSL_CERT_FILE.
    std::string caFile() const;
    std::string logFile() const;
    int restPort() const { return m_restPort; }
    std::string controlUrl(const std::string& target) const;

    boost::json::array journal();
    // The server's log and journal, for a failure's message.
    std::string report();
    // The pending incoming calls from the caller with this external id: waits up to the bound for one.
    std::optional<boost::json::object> waitForIncoming(const std::string& callerExternalId, std::chrono::milliseconds bound);

private:
    std::filesystem::path m_folder;
    std::unique_ptr<ChildProcess> m_program;
    int m_restPort = 0;
    int m_controlPort = 0;
};

} // namespace rudiv::test_support

#pragma once

// The report-server program (the reporting service's stand-in) as a test runs it: started with a
// test authority of its own in a fresh folder, reached over plain HTTP on its control port.

#include "test_support/child_process.h"

#include <boost/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace rudiv::test_support {

struct HttpExchange {
    long status = 0;
    std::string body;
    // Empty when the exchange went through; libcurl's text otherwise.
    std::string error;
};

// One request with libcurl, never through a proxy; over HTTPS trusting only caFile when given.
HttpExchange httpRequest(const std::string& url, const std::string& method, const std::string& body = {},
                         const std::string& contentType = "application/json", const std::string& caFile = {});

class ReportServerProcess {
public:
    // `program` is the report-server's path; `arguments` go after the authority's output file.
    explicit ReportServerProcess(const std::string& program, std::vector<std::string> arguments = {});
    ~ReportServerProcess();

    // The folder of this run: the authority's certificate, and room for the test's own files.
    const std::filesystem::path& folder() const { return m_folder; }
    std::string caFile() const;
    int reportPort() const { return m_reportPort; }
    int controlPort() const { return m_controlPort; }
    std::string reportUrl() const;
    std::string controlUrl(const std::string& target) const;
    ChildProcess& program() { return *m_program; }

    // Every request the server has journaled so far.
    boost::json::array journal();
    // Journal entries with this path, waited for until there are at least `count` or the bound passes.
    boost::json::array waitForEntries(const std::string& path, std::size_t count = 1,
                                      std::chrono::milliseconds bound = std::chrono::seconds(30));

private:
    std::filesystem::path m_folder;
    std::unique_ptr<ChildProcess> m_program;
    int m_reportPort = 0;
    int m_controlPort = 0;
};

// The part of that name of a journaled multipart request; throws when there is none.
const boost::json::object& journalPart(const boost::json::object& entry, std::string_view name);

} // namespace rudiv::test_support

#include "test_support/report_server_process.h"

#include <curl/curl.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <thread>

namespace rudiv::test_support {

namespace {

size_t collect(char* data, size_t size, size_t count, void* into)
{
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

std::filesystem::path freshFolder()
{
    std::random_device random;
    auto folder = std::filesystem::temp_directory_path() /
        ("report-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace

HttpExchange httpRequest(const std::string& url, const std::string& method, const std::string& body,
                         const std::string& contentType, const std::string& caFile)
{
    HttpExchange exchange;
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (!body.empty() || method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange.body);
    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK)
        exchange.error = curl_easy_strerror(result);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return exchange;
}

ReportServerProcess::ReportServerProcess(const std::string& program, std::vector<std::string> arguments)
    : m_folder(freshFolder())
{
    arguments.insert(arguments.begin(), {program, "--ca-out", caFile()});
    m_program = std::make_unique<ChildProcess>(std::move(arguments));
    const auto line = m_program->readLine();
    try {
        const auto ports = boost::json::parse(line).as_object();
        m_reportPort = static_cast<int>(ports.at("report").as_int64());
        m_controlPort = static_cast<int>(ports.at("control").as_int64());
    } catch (const std::exception&) {
        throw std::runtime_error("report-server did not tell its ports: \"" + line + "\"");
    }
}

ReportServerProcess::~ReportServerProcess()
{
    m_program.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string ReportServerProcess::caFile() const { return (m_folder / "ca.pem").string(); }

std::string ReportServerProcess::reportUrl() const { return "https://127.0.0.1:" + std::to_string(m_reportPort); }

std::string ReportServerProcess::controlUrl(const std::string& target) const
{
    return "http://127.0.0.1:" + std::to_string(m_controlPort) + target;
}

boost::json::array ReportServerProcess::journal()
{
    const auto read = httpRequest(controlUrl("/journal"), "GET");
    if (read.status != 200)
        throw std::runtime_error("the journal could not be read: " + read.error + read.body);
    return boost::json::parse(read.body).at("entries").as_array();
}

boost::json::array ReportServerProcess::waitForEntries(const std::string& path, std::size_t count,
                                                       std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        boost::json::array found;
        for (const auto& entry : journal()) {
            if (entry.at("path").as_string() == path)
                found.push_back(entry);
        }
        if (found.size() >= count || std::chrono::steady_clock::now() >= until)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

const boost::json::object& journalPart(const boost::json::object& entry, std::string_view name)
{
    for (const auto& candidate : entry.at("parts").as_array()) {
        if (candidate.at("name").as_string() == name)
            return candidate.as_object();
    }
    throw std::runtime_error("no part " + std::string(name));
}

} // namespace rudiv::test_support

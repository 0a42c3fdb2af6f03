#pragma once

#include <curl/curl.h>

#include <boost/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support/child_process.h"

// The report-server program as the reporting service, read back through its control port.
class ReportStandIn {
public:
    // arguments after the program's path; empty ports when it could not start.
    explicit ReportStandIn(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), REPORT_SERVER);
        m_program = std::make_unique<rudiv::test_support::ChildProcess>(std::move(arguments));
        boost::system::error_code error;
        const boost::json::value ports = boost::json::parse(m_program->readLine(), error);
        if (!error && ports.is_object()) {
            m_reportPort = static_cast<int>(ports.at("report").as_int64());
            m_controlPort = static_cast<int>(ports.at("control").as_int64());
        }
    }

    bool started() const { return m_controlPort != 0; }
    int reportPort() const { return m_reportPort; }

    // Queues a scripted answer; true when the server took it.
    bool script(const boost::json::object& answer)
    {
        return exchange("POST", "/answers", boost::json::serialize(answer)).first == 200;
    }

    // The first journal entry whose path is `path`, waiting for it at most `bound`.
    std::optional<boost::json::object> waitForEntry(const std::string& path,
                                                    std::chrono::seconds bound = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        do {
            const auto [status, body] = exchange("GET", "/journal");
            boost::system::error_code error;
            const boost::json::value journal = boost::json::parse(body, error);
            if (status == 200 && !error) {
                for (const boost::json::value& entry : journal.at("entries").as_array()) {
                    if (entry.at("path").as_string() == path) {
                        return entry.as_object();
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    // The multipart part of the entry with that name.
    static const boost::json::object* part(const boost::json::object& entry, const std::string& name)
    {
        if (const boost::json::value* parts = entry.if_contains("parts")) {
            for (const boost::json::value& candidate : parts->as_array()) {
                if (candidate.at("name").as_string() == name) {
                    return &candidate.as_object();
                }
            }
        }
        return nullptr;
    }

private:
    static std::size_t collect(char* data, std::size_t size, std::size_t count, void* into)
    {
        static_cast<std::string*>(into)->append(data, size * count);
        return size * count;
    }

    // The status and body of one request to the control port.
    std::pair<long, std::string> exchange(const std::string& method, const std::string& target, const std::string& body = {})
    {
        std::string answer;
        long status = 0;
        CURL* curl = curl_easy_init();
        const std::string url = "http://127.0.0.1:" + std::to_string(m_controlPort) + target;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        }
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ReportStandIn::collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        if (curl_easy_perform(curl) == CURLE_OK) {
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return {status, answer};
    }

    std::unique_ptr<rudiv::test_support::ChildProcess> m_program;
    int m_reportPort = 0;
    int m_controlPort = 0;
};

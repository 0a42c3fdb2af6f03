#pragma once

// An OCSP responder for tests: answers built and signed with OpenSSL, served over HTTP on 127.0.0.1.

#include "test_support/pki.h"

#include <openssl/ocsp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rudiv::test_support {

struct OcspAnswer {
    int status = V_OCSP_CERTSTATUS_GOOD;
    // OCSP_REVOKED_STATUS_*; only for revoked answers.
    int reason = OCSP_REVOKED_STATUS_NOSTATUS;
    std::chrono::system_clock::time_point thisUpdate = std::chrono::system_clock::now() - std::chrono::minutes(1);
    // None: the answer carries no next update.
    std::optional<std::chrono::system_clock::time_point> nextUpdate = std::chrono::system_clock::now() + std::chrono::hours(1);
};

// Statuses by certificate serial number, signed by one signer (the issuing CA itself, or any other
// certificate to make an answer that should not be trusted). Serials without a status are unknown.
class OcspAnswerBook {
public:
    explicit OcspAnswerBook(const TestCertificate& signer);

    void set(const X509* certificate, const OcspAnswer& answer);
    void setSigner(const TestCertificate& signer);

    // The DER OCSP response to a DER request; empty when the request cannot be read.
    std::vector<std::uint8_t> respond(const std::uint8_t* request, std::size_t size) const;
    std::vector<std::uint8_t> respond(OCSP_REQUEST* request) const;

private:
    mutable std::mutex m_mutex;
    TestCertificate m_signer;
    std::map<std::string, OcspAnswer> m_answers;
};

// Responders live on 127.0.0.1: an HTTP proxy named by the environment must not take the requests.
void bypassProxies();

class OcspResponder {
public:
    enum class Behaviour {
        Answer,   // signed answers from the book
        Silent,   // connections are never accepted, so clients wait for their timeout
        NotOcsp,  // 200 with a body that is no OCSP response
        TryLater, // a well-formed response with the status "tryLater"
    };

    struct Request {
        std::string method;
        std::string target;
        std::string host;
        std::string contentType;
    };

    // Listens on 127.0.0.1; port 0 picks a free one. Throws std::system_error when it cannot bind.
    explicit OcspResponder(const TestCertificate& signer, std::uint16_t port = 0);
    ~OcspResponder();
    OcspResponder(const OcspResponder&) = delete;
    OcspResponder& operator=(const OcspResponder&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>/ocsp"
    std::string url() const;
    OcspAnswerBook& answers() { return m_answers; }
    void setBehaviour(Behaviour behaviour);

    int requestCount() const;
    std::vector<Request> requests() const;

    // A URL on which nothing listens: connections are refused at once.
    static std::string refusedUrl();

private:
    void serve();
    void handle(int connection);

    OcspAnswerBook m_answers;
    int m_listener = -1;
    int m_wake = -1;
    std::uint16_t m_port = 0;
    std::atomic<Behaviour> m_behaviour{Behaviour::Answer};
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

} // namespace rudiv::test_support

#pragma once

// Inside of the OCSP chain check: the request function and the seam through which the chain walk
// reaches responders and the steady clock, so that the time budget can be driven without waiting.

#include "foundation/ocsp.h"
#include "foundation/openssl_ptr.h"

#include <openssl/ocsp.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace std_utils::ssl {

// The certificate under check, borrowed from the verification context for one check.
struct OCSPParams {
    X509* certificate = nullptr;
    X509* issuer = nullptr;
    STACK_OF(X509) * chain = nullptr;
    X509_STORE* store = nullptr;
};

// "Certificate Subject: {}, Issuer Subject: {}", the tail of most log lines of the check.
std::string toString(const OCSPParams& params);

using OCSPResponsePtr = OcspResponsePtr;

// POSTs the request to the responder at url over plain HTTP and decodes its answer; empty on any
// failure. params serve the log lines only.
OCSPResponsePtr sendOCSPRequest(const std::string& url, OCSP_REQUEST* request, const OCSPParams& params,
                                std::chrono::seconds timeout);

struct OCSPUrlParts {
    std::string host;
    std::string port;
    std::string path;
};

// Host, port (the URL's, else its scheme's default) and path of a responder URL.
std::optional<OCSPUrlParts> parseOCSPUrl(const std::string& url);

struct OCSPTransport {
    std::function<OCSPResponsePtr(const std::string& url, OCSP_REQUEST* request, const OCSPParams& params,
                                  std::chrono::seconds timeout)>
        send;
    std::function<std::chrono::steady_clock::time_point()> now;
};

// The real responders and std::chrono::steady_clock.
OCSPTransport defaultOCSPTransport();

bool verifyOCSP(X509_STORE_CTX* context, OCSPStatusCache& cache, const OCSPTransport& transport);

} // namespace std_utils::ssl

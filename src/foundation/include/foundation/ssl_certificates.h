#pragma once

// Certificate helpers around OpenSSL for the TLS clients of the calls core: the host name a server
// certificate must match, PEM/DER reading and writing, trust store filling and log texts.
// Nothing here throws: failures are logged through spdlog and give a neutral result.

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/openssl_ptr.h"

namespace std_utils::ssl {

struct PemCertificates {
    // In the order in which they stand in the text.
    std::vector<X509Ptr> certificates;
    // Set unless the whole text was read to its end; what was read before an error is kept.
    bool hasErrors = true;
};

// Makes the handshake require a server certificate for hostName and sends it as the server name
// indication. Call after the SSL object exists and before the handshake.
void setVerifiedHostName(SSL* ssl, const char* hostName);

PemCertificates parsePemCertificates(const char* data, std::size_t size);

// Empty when the bytes are not a certificate.
X509Ptr parseDerCertificate(const std::uint8_t* data, std::size_t size);

std::optional<std::vector<std::uint8_t>> toDer(const X509* certificate);

// DER of the target certificate of a running verification (not the one at the current depth).
std::optional<std::vector<std::uint8_t>> getCertificateDer(X509_STORE_CTX* context);

// The store takes its own references; failures are logged and the others are still added.
void addCertificatesToStore(SSL_CTX* context, const std::vector<X509Ptr>& certificates);
bool addCertificateToStore(SSL_CTX* context, X509* certificate);

// RFC 2253 form of the subject name; empty when unavailable.
std::string getSubjectName(const X509* certificate);

// OpenSSL's printed form ("Jan  2 03:04:05 2030 GMT"); empty when unavailable.
std::string toString(const ASN1_GENERALIZEDTIME* time);

// A null time is the current time, as OpenSSL reads it.
std::optional<std::chrono::system_clock::time_point> toTimePoint(const ASN1_GENERALIZEDTIME* time);

} // namespace std_utils::ssl

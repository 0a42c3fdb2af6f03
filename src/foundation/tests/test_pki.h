#pragma once

// Certificates made on the spot for tests: CAs, intermediates and leaves with host names and OCSP
// responder URLs, and a TLS handshake between two SSL objects in memory.

#include "foundation/ssl_certificates.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test_pki {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

struct SslDeleter {
    void operator()(SSL* ssl) const noexcept { SSL_free(ssl); }
};
using SslPtr = std::unique_ptr<SSL, SslDeleter>;

struct SslContextDeleter {
    void operator()(SSL_CTX* context) const noexcept { SSL_CTX_free(context); }
};
using SslContextPtr = std::unique_ptr<SSL_CTX, SslContextDeleter>;

struct CertificateSpec {
    std::string commonName;
    bool isCa = false;
    std::vector<std::string> dnsNames;
    // Written as OCSP access descriptions of the Authority Information Access extension.
    std::vector<std::string> ocspUrls;
    // Validity, relative to now.
    std::chrono::seconds validFrom{-3600};
    std::chrono::seconds validUntil{86400};
};

struct TestCertificate {
    std_utils::ssl::X509Ptr certificate;
    KeyPtr key;

    X509* get() const { return certificate.get(); }
    // Another owner of the same certificate and key.
    TestCertificate share() const;
    std::string pem() const;
    std::vector<std::uint8_t> der() const;
};

// Self-signed when issuer is null. Each certificate gets a serial number of its own.
TestCertificate makeCertificate(const CertificateSpec& spec, const TestCertificate* issuer = nullptr);

// A client context that verifies its peer against the given trust anchors.
SslContextPtr makeClientContext(const std::vector<const TestCertificate*>& trusted);
// A server context presenting leaf and the chain certificates after it.
SslContextPtr makeServerContext(const TestCertificate& leaf, const std::vector<const TestCertificate*>& chain);

struct HandshakeResult {
    bool clientDone = false;
    bool serverDone = false;
    // The client's verification result (X509_V_OK when the server certificate passed).
    long clientVerifyResult = X509_V_OK;
    // The server name indication the server received; empty when none.
    std::string serverName;
};

// Runs the handshake of a client and a server SSL object over an in-memory BIO pair.
HandshakeResult runHandshake(SSL* client, SSL* server);

} // namespace test_pki

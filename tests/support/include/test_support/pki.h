#pragma once

// Certificates made on the spot for tests: authorities, intermediates and leaves with host names,
// addresses and OCSP responder URLs, SSL contexts of both ends, and a TLS handshake between two
// SSL objects in memory. No key material lives in the tree. Keys are P-256 so that tests stay fast;
// two authorities never trust each other.

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/openssl_ptr.h"
#include "rpc/config.h"
#include "rpc/tls_block.h"

namespace rudiv::test_support {

using std_utils::ssl::KeyPtr;
using std_utils::ssl::SslContextPtr;
using std_utils::ssl::SslPtr;
using std_utils::ssl::X509Ptr;

// The extended key usage of a leaf.
enum class Purpose { Server, Client };

struct CertificateSpec {
    std::string commonName;
    bool isCa = false;
    // Leaves only.
    Purpose purpose = Purpose::Server;
    // Subject alternative names.
    std::vector<std::string> dnsNames;
    std::vector<std::string> ipAddresses;
    // Written as OCSP access descriptions of the Authority Information Access extension.
    std::vector<std::string> ocspUrls;
    // Validity, relative to now.
    std::chrono::seconds validFrom{-3600};
    std::chrono::seconds validUntil{86400};
};

struct TestCertificate {
    X509Ptr certificate;
    KeyPtr key;

    X509* get() const { return certificate.get(); }
    // Another owner of the same certificate and key.
    TestCertificate share() const;
    std::string pem() const;
    // Unencrypted PKCS#8.
    std::string keyPem() const;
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

// A certificate and its private key, both PEM.
struct Identity {
    std::string certificate;
    std::string privateKey;
};

// A private authority as the messenger makes one for its link to the service: a self-signed root
// that issues server and client certificates.
class CertificateAuthority {
public:
    explicit CertificateAuthority(std::string_view name = "Test");

    const TestCertificate& root() const { return m_root; }
    const std::string& rootPem() const { return m_rootPem; }

    Identity issue(const CertificateSpec& spec) const;
    // "Calls Server" for localhost and 127.0.0.1, and "Calls Client".
    Identity issueServer() const;
    Identity issueClient() const;

    // Configurations of the two ends of the RPC link with this authority's material.
    calls::sdk::Config serverConfig(const Identity& server) const;
    calls::sdk::Config clientConfig(const Identity& client, std::uint16_t port) const;
    // The material the messenger hands the service: the root, the server's pair and, when given,
    // the client's pair for the bootstrap report.
    calls::sdk::TlsMaterial tlsMaterial(const Identity& server, const Identity* client = nullptr) const;

private:
    TestCertificate m_root;
    std::string m_rootPem;
};

} // namespace rudiv::test_support

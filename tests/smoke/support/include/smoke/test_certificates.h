#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rudiv::smoke {

// A certificate and its unencrypted PKCS#8 private key, both PEM.
struct PemIdentity {
    std::string certificate;
    std::string privateKey;
};

enum class CertificatePurpose { Server, Client };

// A throwaway certificate authority: P-256 keys, SHA-256 signatures, certificates valid for a day.
// Each instance has its own key, so two instances never trust each other's certificates.
class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(std::string_view commonName);

    const std::string& certificatePem() const { return m_identity.certificate; }

    // subjectAltNames in OpenSSL's notation, e.g. {"DNS:localhost", "IP:127.0.0.1"}.
    PemIdentity issue(std::string_view commonName, CertificatePurpose purpose,
                      const std::vector<std::string>& subjectAltNames = {}) const;

private:
    PemIdentity m_identity;
};

} // namespace rudiv::smoke

#pragma once

#include "rpc/config.h"

#include <string>
#include <string_view>

namespace rudiv::rpc::testing {

struct Identity {
    std::string certificate;
    std::string privateKey;
};

// A private authority as the messenger makes one for the link: a self-signed root, a server
// certificate for localhost and 127.0.0.1, and client certificates. Keys are P-256 so that tests
// stay fast; two authorities never trust each other.
class CertificateAuthority {
public:
    explicit CertificateAuthority(std::string_view name);

    const std::string& rootPem() const { return m_root.certificate; }
    Identity issueServer() const;
    Identity issueClient() const;

    // Configurations of the two ends with this authority's material.
    calls::sdk::Config serverConfig(const Identity& server) const;
    calls::sdk::Config clientConfig(const Identity& client, std::uint16_t port) const;

private:
    Identity issue(std::string_view commonName, bool server) const;

    Identity m_root;
};

} // namespace rudiv::rpc::testing

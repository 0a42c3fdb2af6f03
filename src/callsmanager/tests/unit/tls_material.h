#pragma once

// TLS material made by a test authority, served the way the library's certificate generator does.

#include <memory>

#include "link/cert_generator.h"
#include "test_support/pki.h"

namespace CallsTest {

class AuthorityGenerator final : public Calls::IRpcSSLCertGenerator {
public:
    explicit AuthorityGenerator(const rudiv::test_support::CertificateAuthority& authority)
        : m_root(authority.rootPem())
        , m_server(authority.issueServer())
        , m_client(authority.issueClient())
    {
    }
    std::optional<std::string> getRootCert() const override { return m_root; }
    std::optional<std::string> getClientCert() const override { return m_client.certificate; }
    std::optional<std::string> getClientKey() const override { return m_client.privateKey; }
    std::optional<std::string> getServerCert() const override { return m_server.certificate; }
    std::optional<std::string> getServerKey() const override { return m_server.privateKey; }

private:
    std::string m_root;
    rudiv::test_support::Identity m_server;
    rudiv::test_support::Identity m_client;
};

class FixedGeneratorFactory final : public Calls::Native::IRpcCertGeneratorFactory {
public:
    explicit FixedGeneratorFactory(std::shared_ptr<Calls::IRpcSSLCertGenerator> generator)
        : generator(std::move(generator))
    {
    }
    std::shared_ptr<Calls::IRpcSSLCertGenerator> getRpcCertGenerator() override { return generator; }

    std::shared_ptr<Calls::IRpcSSLCertGenerator> generator;
};

} // namespace CallsTest

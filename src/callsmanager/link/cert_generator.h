#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "callsmanager/configuration.h"
#include "foundation/not_nullable_ptr.h"

namespace Calls {

// The TLS material of the service link, as PEM texts.
class IRpcSSLCertGenerator {
public:
    virtual ~IRpcSSLCertGenerator() = default;
    virtual std::optional<std::string> getRootCert() const = 0;
    virtual std::optional<std::string> getClientCert() const = 0;
    virtual std::optional<std::string> getClientKey() const = 0;
    virtual std::optional<std::string> getServerCert() const = 0;
    virtual std::optional<std::string> getServerKey() const = 0;
};

} // namespace Calls

namespace Calls::Native {

// No material: the link runs in plain TCP.
class RpcEmptySSLCertGenerator final : public IRpcSSLCertGenerator {
public:
    std::optional<std::string> getRootCert() const override { return std::nullopt; }
    std::optional<std::string> getClientCert() const override { return std::nullopt; }
    std::optional<std::string> getClientKey() const override { return std::nullopt; }
    std::optional<std::string> getServerCert() const override { return std::nullopt; }
    std::optional<std::string> getServerKey() const override { return std::nullopt; }
};

// A private authority made in memory for one pass of the switch: a self-signed root, a server
// certificate for localhost and 127.0.0.1 and a client certificate, each with a fresh RSA 2048 key,
// valid for 365 days. The authority's key signs the two and is freed before the constructor returns;
// only the PEM texts remain. Nothing touches the disk.
class RpcOpenSSLCertGenerator final : public IRpcSSLCertGenerator {
public:
    static constexpr std::string_view kOrganisation = "Rudiv";

    RpcOpenSSLCertGenerator();
    ~RpcOpenSSLCertGenerator() override;

    RpcOpenSSLCertGenerator(const RpcOpenSSLCertGenerator&) = delete;
    RpcOpenSSLCertGenerator& operator=(const RpcOpenSSLCertGenerator&) = delete;

    // Each is engaged, also when its generation failed (then it is empty).
    std::optional<std::string> getRootCert() const override { return m_rootCert; }
    std::optional<std::string> getClientCert() const override { return m_clientCert; }
    std::optional<std::string> getClientKey() const override { return m_clientKey; }
    std::optional<std::string> getServerCert() const override { return m_serverCert; }
    std::optional<std::string> getServerKey() const override { return m_serverKey; }

private:
    std::string m_rootCert;
    std::string m_clientCert;
    std::string m_clientKey;
    std::string m_serverCert;
    std::string m_serverKey;
};

class IRpcCertGeneratorFactory {
public:
    virtual ~IRpcCertGeneratorFactory() = default;
    // Never empty.
    virtual std::shared_ptr<IRpcSSLCertGenerator> getRpcCertGenerator() = 0;
};

// Shared by the service process and the RPC client, so that both ends of one start use material of
// the same authority: the generator is kept while the certificate switch keeps its value, and every
// change of the switch to on makes a new authority.
class RpcCertGeneratorFactory final : public IRpcCertGeneratorFactory {
public:
    explicit RpcCertGeneratorFactory(std::shared_ptr<IConfiguration> configuration);

    std::shared_ptr<IRpcSSLCertGenerator> getRpcCertGenerator() override;

private:
    Utilities::NotNullablePtr<std::shared_ptr<IConfiguration>> m_configuration;
    // Its two callers may ask from different threads.
    std::mutex m_mutex;
    std::shared_ptr<IRpcSSLCertGenerator> m_generator;
    bool m_useCertificates;
};

} // namespace Calls::Native

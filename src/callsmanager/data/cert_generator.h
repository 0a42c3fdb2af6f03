#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "callsmanager/configuration.h"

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

class IRpcCertGeneratorFactory {
public:
    virtual ~IRpcCertGeneratorFactory() = default;
    // Never empty.
    virtual std::shared_ptr<IRpcSSLCertGenerator> getRpcCertGenerator() = 0;
};

// Shared by the service process and the RPC client, so that both ends of one start use material of
// the same authority: the generator is kept while the certificate switch keeps its value.
class RpcCertGeneratorFactory final : public IRpcCertGeneratorFactory {
public:
    explicit RpcCertGeneratorFactory(std::shared_ptr<IConfiguration> configuration);

    std::shared_ptr<IRpcSSLCertGenerator> getRpcCertGenerator() override;

private:
    std::shared_ptr<IConfiguration> m_configuration;
    std::mutex m_mutex;
    std::shared_ptr<IRpcSSLCertGenerator> m_generator;
    bool m_useCertificates = false;
};

} // namespace Calls::Native

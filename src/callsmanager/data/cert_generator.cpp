#include "data/cert_generator.h"

#include <utility>

#include "foundation/check_exception.h"
#include "log.h"

namespace Calls::Native {
namespace {

constexpr const char* kSource = "components/calls/native/src/rpc/rpc_cert_generator_factory";
constexpr const char* kCategory = "RpcCertGeneratorFactory";

} // namespace

RpcCertGeneratorFactory::RpcCertGeneratorFactory(std::shared_ptr<IConfiguration> configuration)
    : m_configuration(std::move(configuration))
{
    if (!m_configuration) {
        throw Utilities::CheckException("RpcCertGeneratorFactory: configuration is empty!");
    }
}

std::shared_ptr<IRpcSSLCertGenerator> RpcCertGeneratorFactory::getRpcCertGenerator()
{
    const bool useCertificates = m_configuration->getUseGrpcCertConfiguration();
    std::lock_guard lock(m_mutex);
    if (m_generator && useCertificates == m_useCertificates) {
        return m_generator;
    }
    m_useCertificates = useCertificates;
    if (useCertificates) {
        // Locally generated certificates are not part of this build yet: the link stays without
        // material, and the service, started with "--rpc-dssl", will refuse it.
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "getRpcCertGenerator",
                  "Certificates are switched on but cannot be generated; using empty openssl certificate");
    } else {
        CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "getRpcCertGenerator", "Using empty openssl certificate");
    }
    m_generator = std::make_shared<RpcEmptySSLCertGenerator>();
    return m_generator;
}

} // namespace Calls::Native

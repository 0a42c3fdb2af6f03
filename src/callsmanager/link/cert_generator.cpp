#include "link/cert_generator.h"

#include <utility>

#include "log.h"

namespace Calls::Native {
namespace {

constexpr const char* kSource = "components/calls/native/src/rpc/rpc_cert_generator_factory";
constexpr const char* kCategory = "RpcCertGeneratorFactory";

} // namespace

RpcCertGeneratorFactory::RpcCertGeneratorFactory(std::shared_ptr<IConfiguration> configuration)
    : m_configuration(std::move(configuration))
    , m_useCertificates(m_configuration->getUseGrpcCertConfiguration())
{
}

std::shared_ptr<IRpcSSLCertGenerator> RpcCertGeneratorFactory::getRpcCertGenerator()
{
    const bool useCertificates = m_configuration->getUseGrpcCertConfiguration();
    std::lock_guard lock(m_mutex);
    if (m_generator && useCertificates == m_useCertificates) {
        return m_generator;
    }
    if (useCertificates) {
        CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "getRpcCertGenerator", "Using grpc openssl certificate");
        m_generator = std::make_shared<RpcOpenSSLCertGenerator>();
    } else {
        CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "getRpcCertGenerator", "Using empty openssl certificate");
        m_generator = std::make_shared<RpcEmptySSLCertGenerator>();
    }
    m_useCertificates = useCertificates;
    return m_generator;
}

} // namespace Calls::Native

#include "transport.h"

#include "log.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/channel_arguments.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace calls::sdk::detail {
namespace {

bool given(const std::optional<std::string>& pem) { return pem && !pem->empty(); }

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::unique_ptr<BIO, BioDeleter> memoryBio(const std::string& pem)
{
    return std::unique_ptr<BIO, BioDeleter>(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

std::unique_ptr<X509, X509Deleter> readCertificate(const std::string& pem, const char* what)
{
    auto bio = memoryBio(pem);
    std::unique_ptr<X509, X509Deleter> certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!certificate)
        throw std::runtime_error(fmt::format("the {} is not a PEM certificate", what));
    return certificate;
}

// gRPC only says "handshake failed" later on; checking here gives the caller the reason up front.
void checkMaterial(const Config& config, bool withIdentity)
{
    readCertificate(*config.rootCertificate, "root certificate");
    if (!withIdentity)
        return;
    const auto certificate = readCertificate(*config.certificate, "certificate");
    auto bio = memoryBio(*config.privateKey);
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                                                        : nullptr);
    if (!key)
        throw std::runtime_error("the private key is not an unencrypted PEM key");
    if (X509_check_private_key(certificate.get(), key.get()) != 1)
        throw std::runtime_error("the private key does not belong to the certificate");
}

grpc::ChannelArguments channelArguments()
{
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(kMaxMessageBytes);
    arguments.SetMaxSendMessageSize(kMaxMessageBytes);
    return arguments;
}

} // namespace

Security securityFor(const Config& config, Role role)
{
    // A later change makes plaintext opt-in only: then "no material" without `plaintext` is refused
    // here, and nothing else changes.
    if (config.plaintext)
        return Security::Plaintext;
    const bool root = given(config.rootCertificate);
    const bool certificate = given(config.certificate);
    const bool key = given(config.privateKey);
    if (!root && !certificate && !key)
        return Security::Plaintext;
    if (certificate != key)
        throw std::runtime_error("a certificate needs its private key and the other way round");
    if (!root)
        throw std::runtime_error("a certificate without the root certificate that verifies the peer");
    if (!certificate) {
        if (role == Role::Server)
            throw std::runtime_error("a server needs its certificate and private key");
        checkMaterial(config, false);
        return Security::ServerTls;
    }
    checkMaterial(config, true);
    return Security::MutualTls;
}

const char* securityName(Security security)
{
    switch (security) {
    case Security::Plaintext:
        return "plain TCP";
    case Security::ServerTls:
        return "TLS";
    case Security::MutualTls:
        break;
    }
    return "mutual TLS";
}

std::string loopbackAddress(const Config& config, std::uint16_t port)
{
    if (!config.host.empty() && config.host != "localhost" && config.host != "127.0.0.1")
        throw std::runtime_error(fmt::format("only loopback is served, not host {}", config.host));
    return fmt::format("127.0.0.1:{}", port);
}

Security configureServer(grpc::ServerBuilder& builder, const Config& config, int* selectedPort)
{
    const Security security = securityFor(config, Role::Server);
    std::shared_ptr<grpc::ServerCredentials> credentials;
    if (security == Security::Plaintext) {
        credentials = grpc::InsecureServerCredentials();
    } else {
        grpc::SslServerCredentialsOptions options(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
        options.pem_root_certs = *config.rootCertificate;
        options.pem_key_cert_pairs.push_back({*config.privateKey, *config.certificate});
        credentials = grpc::SslServerCredentials(options);
    }
    builder.AddListeningPort(loopbackAddress(config, config.port), credentials, selectedPort);
    // Without this a second gRPC server could share a busy fixed port instead of failing to bind.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
    builder.SetMaxSendMessageSize(kMaxMessageBytes);
    return security;
}

std::string listenFailure(const Config& config)
{
    return fmt::format("cannot listen on {}{}", loopbackAddress(config, config.port), config.port ? " (the port is taken?)" : "");
}

std::shared_ptr<grpc::Channel> makeChannel(const Config& config)
{
    const Security security = securityFor(config, Role::Client);
    const std::string address = loopbackAddress(config, config.port);
    grpc::ChannelArguments arguments = channelArguments();
    if (security == Security::Plaintext)
        return grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), arguments);

    grpc::SslCredentialsOptions options;
    options.pem_root_certs = *config.rootCertificate;
    if (security == Security::MutualTls) {
        options.pem_private_key = *config.privateKey;
        options.pem_cert_chain = *config.certificate;
    }
    // The service's certificate names "localhost"; the connection itself goes to 127.0.0.1.
    arguments.SetSslTargetNameOverride(config.host.empty() ? "localhost" : config.host);
    return grpc::CreateCustomChannel(address, grpc::SslCredentials(options), arguments);
}

} // namespace calls::sdk::detail

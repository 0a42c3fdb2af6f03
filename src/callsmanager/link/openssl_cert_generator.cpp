#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fmt/format.h>

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/openssl_ptr.h"
#include "link/cert_generator.h"
#include "log.h"

namespace Calls::Native {
namespace {

constexpr const char* kSource = "components/calls/native/src/rpc/rpc_openssl_cert_generator";
constexpr const char* kCategory = "OpenSSLRpcCertGenerator";

constexpr int kKeyBits = 2048;
constexpr long kValiditySeconds = 31536000;

// Each certificate of one authority has its own serial number, as issuers must keep them unique.
constexpr long kRootSerial = 1;
constexpr long kServerSerial = 2;
constexpr long kClientSerial = 3;

using Key = std_utils::ssl::KeyPtr;
using Certificate = std_utils::ssl::X509Ptr;

struct Extension {
    int nid;
    const char* value;
};

// Empty when any step fails.
Key generateKey()
{
    std_utils::ssl::KeyContextPtr context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), kKeyBits) <= 0) {
        return nullptr;
    }
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_keygen(context.get(), &key) <= 0) {
        return nullptr;
    }
    return Key(key);
}

bool setCommonName(X509_NAME* name, const std::string& commonName)
{
    return X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                      -1, 0) == 1;
}

// The extensions are made in the context of their issuer and the certificate itself (for the root
// both are the root).
bool addExtensions(X509* certificate, X509* issuer, const std::vector<Extension>& extensions)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    for (const auto& item : extensions) {
        std_utils::ssl::ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, item.nid, item.value));
        if (!extension || X509_add_ext(certificate, extension.get(), -1) != 1) {
            return false;
        }
    }
    return true;
}

// A certificate for `key` under `commonName`, issued by `issuer` and signed with `issuerKey`; the root
// issues itself. Empty when any step fails, a missing issuer included.
Certificate makeCertificate(long serial, const std::string& commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                            const std::vector<Extension>& extensions, bool selfSigned = false)
{
    if (key == nullptr || issuerKey == nullptr || (issuer == nullptr && !selfSigned)) {
        return nullptr;
    }
    Certificate certificate(X509_new());
    if (!certificate || X509_set_version(certificate.get(), 2) != 1 ||
        ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial) != 1 ||
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds) == nullptr) {
        return nullptr;
    }
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    if (!setCommonName(subject, commonName)) {
        return nullptr;
    }
    X509* signer = issuer != nullptr ? issuer : certificate.get();
    if (X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer)) != 1 ||
        X509_set_pubkey(certificate.get(), key) != 1 || !addExtensions(certificate.get(), signer, extensions) ||
        X509_sign(certificate.get(), issuerKey, EVP_sha256()) <= 0) {
        return nullptr;
    }
    return certificate;
}

template <class Write>
std::string toPem(Write write)
{
    std_utils::ssl::BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) {
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    std::string text = size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string{};
    // The memory BIO would otherwise free key text without clearing it.
    if (size > 0) {
        OPENSSL_cleanse(data, static_cast<std::size_t>(size));
    }
    return text;
}

std::string certificatePem(X509* certificate)
{
    if (certificate == nullptr) {
        return {};
    }
    return toPem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); });
}

// Unencrypted PKCS#8.
std::string keyPem(EVP_PKEY* key)
{
    if (key == nullptr) {
        return {};
    }
    return toPem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

// Logs the outcome of one key and certificate pair; true when both exist.
bool reportPair(const char* name, const Key& key, const Certificate& certificate, const char* missingKey,
                const char* missingCertificate)
{
    if (!key) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "RpcOpenSSLCertGenerator", "{}", missingKey);
        return false;
    }
    if (!certificate) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "RpcOpenSSLCertGenerator", "{}", missingCertificate);
        return false;
    }
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "RpcOpenSSLCertGenerator", "Successfully generated {} certificate",
              name);
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "RpcOpenSSLCertGenerator", "Successfully generated {} private key",
              name);
    return true;
}

} // namespace

RpcOpenSSLCertGenerator::RpcOpenSSLCertGenerator()
{
    // RSA key generation is nearly all of the time here and the three keys are independent: they
    // are made at once, on threads of their own (here, when no thread can be had).
    auto serverKeyFuture = std::async(std::launch::async | std::launch::deferred, generateKey);
    auto clientKeyFuture = std::async(std::launch::async | std::launch::deferred, generateKey);
    const Key caKey = generateKey();
    const Key serverKey = serverKeyFuture.get();
    const Key clientKey = clientKeyFuture.get();

    const Certificate caCertificate =
        makeCertificate(kRootSerial, fmt::format("{}, CA", kOrganisation), caKey.get(), nullptr, caKey.get(),
                        {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "critical,keyCertSign,cRLSign"}}, true);
    reportPair("CA", caKey, caCertificate, "No CA private key", "Failed to generate CA certificate");

    const Certificate serverCertificate =
        makeCertificate(kServerSerial, "Calls Server", serverKey.get(), caCertificate.get(), caKey.get(),
                        {{NID_basic_constraints, "CA:FALSE"},
                         {NID_ext_key_usage, "serverAuth"},
                         {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"}});
    reportPair("SERVER", serverKey, serverCertificate, "Failed to generate SERVER private key",
               "Failed to generate SERVER certificate");

    const Certificate clientCertificate =
        makeCertificate(kClientSerial, "Calls Client", clientKey.get(), caCertificate.get(), caKey.get(),
                        {{NID_basic_constraints, "CA:FALSE"}, {NID_ext_key_usage, "clientAuth"}});
    reportPair("CLIENT", clientKey, clientCertificate, "Failed to generate CLIENT private key",
               "Failed to generate CLIENT certificate");

    m_rootCert = certificatePem(caCertificate.get());
    m_serverCert = certificatePem(serverCertificate.get());
    m_serverKey = keyPem(serverKey.get());
    m_clientCert = certificatePem(clientCertificate.get());
    m_clientKey = keyPem(clientKey.get());
}

RpcOpenSSLCertGenerator::~RpcOpenSSLCertGenerator()
{
    OPENSSL_cleanse(m_serverKey.data(), m_serverKey.size());
    OPENSSL_cleanse(m_clientKey.data(), m_clientKey.size());
}

} // namespace Calls::Native

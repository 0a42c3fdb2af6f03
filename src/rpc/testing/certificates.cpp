#include "rpc_testing/certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace rudiv::rpc::testing {
namespace {

struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Owned<EVP_PKEY> newKey()
{
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

std::string pem(const std::function<int(BIO*)>& write)
{
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    check(bio && write(bio.get()) == 1, "PEM writing");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

Owned<X509> readCertificate(const std::string& text)
{
    Owned<BIO> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    Owned<X509> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(certificate != nullptr, "reading the root");
    return certificate;
}

Owned<EVP_PKEY> readKey(const std::string& text)
{
    Owned<BIO> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "reading the root key");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    check(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

// An unsigned certificate for `subjectKey`, named `commonName`; a null issuer names itself.
Owned<X509> makeCertificate(std::string_view commonName, EVP_PKEY* subjectKey, X509* issuer, long serial)
{
    Owned<X509> certificate(X509_new());
    check(certificate != nullptr, "certificate");
    X509_set_version(certificate.get(), X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.data()),
                               static_cast<int>(commonName.size()), -1, 0);
    X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(certificate.get(), subjectKey);
    return certificate;
}

std::string certificatePem(X509* certificate)
{
    return pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); });
}

std::string keyPem(EVP_PKEY* key)
{
    return pem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

} // namespace

CertificateAuthority::CertificateAuthority(std::string_view name)
{
    const Owned<EVP_PKEY> key = newKey();
    const Owned<X509> root = makeCertificate(std::string(name) + ", CA", key.get(), nullptr, 1);
    addExtension(root.get(), root.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(root.get(), root.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    check(X509_sign(root.get(), key.get(), EVP_sha256()) > 0, "self-signing");
    m_root = {certificatePem(root.get()), keyPem(key.get())};
}

Identity CertificateAuthority::issueServer() const { return issue("Calls Server", true); }

Identity CertificateAuthority::issueClient() const { return issue("Calls Client", false); }

Identity CertificateAuthority::issue(std::string_view commonName, bool server) const
{
    const Owned<X509> root = readCertificate(m_root.certificate);
    const Owned<EVP_PKEY> rootKey = readKey(m_root.privateKey);
    const Owned<EVP_PKEY> key = newKey();
    const Owned<X509> certificate = makeCertificate(commonName, key.get(), root.get(), 2);
    addExtension(certificate.get(), root.get(), NID_basic_constraints, "CA:FALSE");
    if (server) {
        addExtension(certificate.get(), root.get(), NID_ext_key_usage, "serverAuth");
        addExtension(certificate.get(), root.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    } else {
        addExtension(certificate.get(), root.get(), NID_ext_key_usage, "clientAuth");
    }
    check(X509_sign(certificate.get(), rootKey.get(), EVP_sha256()) > 0, "signing");
    return {certificatePem(certificate.get()), keyPem(key.get())};
}

calls::sdk::Config CertificateAuthority::serverConfig(const Identity& server) const
{
    calls::sdk::Config config;
    config.rootCertificate = rootPem();
    config.certificate = server.certificate;
    config.privateKey = server.privateKey;
    return config;
}

calls::sdk::Config CertificateAuthority::clientConfig(const Identity& client, std::uint16_t port) const
{
    calls::sdk::Config config;
    config.port = port;
    config.rootCertificate = rootPem();
    config.certificate = client.certificate;
    config.privateKey = client.privateKey;
    return config;
}

} // namespace rudiv::rpc::testing

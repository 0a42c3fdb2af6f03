#include "test_support/pki.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>

namespace rudiv::test_support {

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        ERR_print_errors_fp(stderr);
        throw std::runtime_error(std::string("test PKI: ") + what);
    }
}

void addExtension(X509* certificate, X509V3_CTX& context, int nid, const std::string& value)
{
    std_utils::ssl::ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    require(extension != nullptr, "extension");
    require(X509_add_ext(certificate, extension.get(), -1) == 1, "add extension");
}

void append(std::string& text, const std::vector<std::string>& values, const std::string& prefix)
{
    for (const auto& value : values) {
        if (!text.empty()) {
            text += ',';
        }
        text += prefix + value;
    }
}

std::string joined(const std::vector<std::string>& values, const std::string& prefix)
{
    std::string text;
    append(text, values, prefix);
    return text;
}

std::string memoryText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

long nextSerial()
{
    static std::atomic<long> serial{0x1000};
    return serial++;
}

} // namespace

TestCertificate TestCertificate::share() const
{
    X509_up_ref(certificate.get());
    EVP_PKEY_up_ref(key.get());
    return {std_utils::ssl::X509Ptr(certificate.get()), KeyPtr(key.get())};
}

std::string TestCertificate::pem() const
{
    const std_utils::ssl::BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && PEM_write_bio_X509(bio.get(), certificate.get()) == 1, "PEM");
    return memoryText(bio.get());
}

std::string TestCertificate::keyPem() const
{
    const std_utils::ssl::BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    return memoryText(bio.get());
}

std::vector<std::uint8_t> TestCertificate::der() const
{
    unsigned char* data = nullptr;
    const int size = i2d_X509(certificate.get(), &data);
    require(size > 0, "DER");
    std::vector<std::uint8_t> der(data, data + size);
    OPENSSL_free(data);
    return der;
}

TestCertificate makeCertificate(const CertificateSpec& spec, const TestCertificate* issuer)
{
    TestCertificate made;
    made.key.reset(EVP_EC_gen("P-256"));
    require(made.key != nullptr, "key");
    made.certificate.reset(X509_new());
    X509* certificate = made.certificate.get();
    require(certificate != nullptr, "certificate");

    require(X509_set_version(certificate, X509_VERSION_3) == 1, "version");
    require(ASN1_INTEGER_set(X509_get_serialNumber(certificate), nextSerial()) == 1, "serial");
    require(X509_gmtime_adj(X509_getm_notBefore(certificate), spec.validFrom.count()) != nullptr, "not before");
    require(X509_gmtime_adj(X509_getm_notAfter(certificate), spec.validUntil.count()) != nullptr, "not after");
    X509_NAME* name = X509_get_subject_name(certificate);
    require(
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Rudiv Test"), -1, -1, 0) == 1,
        "organisation");
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(spec.commonName.c_str()),
                                       -1, -1, 0) == 1,
            "common name");
    X509* signer = issuer != nullptr ? issuer->get() : certificate;
    EVP_PKEY* signingKey = issuer != nullptr ? issuer->key.get() : made.key.get();
    require(X509_set_issuer_name(certificate, X509_get_subject_name(signer)) == 1, "issuer");
    require(X509_set_pubkey(certificate, made.key.get()) == 1, "public key");

    X509V3_CTX context;
    X509V3_set_ctx(&context, signer, certificate, nullptr, nullptr, 0);
    addExtension(certificate, context, NID_subject_key_identifier, "hash");
    addExtension(certificate, context, NID_authority_key_identifier, "keyid:always");
    if (spec.isCa) {
        addExtension(certificate, context, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, context, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
    } else {
        addExtension(certificate, context, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, context, NID_key_usage, "critical,digitalSignature");
        addExtension(certificate, context, NID_ext_key_usage, spec.purpose == Purpose::Server ? "serverAuth" : "clientAuth");
    }
    std::string altNames;
    append(altNames, spec.dnsNames, "DNS:");
    append(altNames, spec.ipAddresses, "IP:");
    if (!altNames.empty()) {
        addExtension(certificate, context, NID_subject_alt_name, altNames);
    }
    if (!spec.ocspUrls.empty()) {
        addExtension(certificate, context, NID_info_access, joined(spec.ocspUrls, "OCSP;URI:"));
    }
    require(X509_sign(certificate, signingKey, EVP_sha256()) > 0, "sign");
    return made;
}

SslContextPtr makeClientContext(const std::vector<const TestCertificate*>& trusted)
{
    SslContextPtr context(SSL_CTX_new(TLS_client_method()));
    require(context != nullptr, "client context");
    for (const auto* certificate : trusted) {
        require(X509_STORE_add_cert(SSL_CTX_get_cert_store(context.get()), certificate->get()) == 1, "trust");
    }
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    return context;
}

SslContextPtr makeServerContext(const TestCertificate& leaf, const std::vector<const TestCertificate*>& chain)
{
    SslContextPtr context(SSL_CTX_new(TLS_server_method()));
    require(context != nullptr, "server context");
    require(SSL_CTX_use_certificate(context.get(), leaf.get()) == 1, "server certificate");
    require(SSL_CTX_use_PrivateKey(context.get(), leaf.key.get()) == 1, "server key");
    for (const auto* certificate : chain) {
        require(SSL_CTX_add1_chain_cert(context.get(), certificate->get()) == 1, "server chain");
    }
    return context;
}

HandshakeResult runHandshake(SSL* client, SSL* server)
{
    BIO* clientEnd = nullptr;
    BIO* serverEnd = nullptr;
    require(BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0) == 1, "BIO pair");
    SSL_set_bio(client, clientEnd, clientEnd);
    SSL_set_bio(server, serverEnd, serverEnd);
    SSL_set_connect_state(client);
    SSL_set_accept_state(server);

    HandshakeResult result;
    bool failed = false;
    // Each side runs until it waits for the other; a handful of rounds finish any handshake.
    const auto step = [&failed](SSL* ssl, bool& done) {
        if (done || failed) {
            return;
        }
        // As network code does, start every TLS operation with an empty error queue.
        ERR_clear_error();
        const int rc = SSL_do_handshake(ssl);
        if (rc == 1) {
            done = true;
            return;
        }
        const int error = SSL_get_error(ssl, rc);
        failed = error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
    };
    for (int round = 0; round < 20 && !failed && !(result.clientDone && result.serverDone); ++round) {
        step(client, result.clientDone);
        step(server, result.serverDone);
    }
    ERR_clear_error();
    result.clientVerifyResult = SSL_get_verify_result(client);
    if (const char* name = SSL_get_servername(server, TLSEXT_NAMETYPE_host_name)) {
        result.serverName = name;
    }
    return result;
}

CertificateAuthority::CertificateAuthority(std::string_view name)
    : m_root(makeCertificate({.commonName = std::string(name) + ", CA", .isCa = true}))
    , m_rootPem(m_root.pem())
{
}

Identity CertificateAuthority::issue(const CertificateSpec& spec) const
{
    const TestCertificate leaf = makeCertificate(spec, &m_root);
    return {leaf.pem(), leaf.keyPem()};
}

Identity CertificateAuthority::issueServer() const
{
    return issue({.commonName = "Calls Server", .dnsNames = {"localhost"}, .ipAddresses = {"127.0.0.1"}});
}

Identity CertificateAuthority::issueClient() const { return issue({.commonName = "Calls Client", .purpose = Purpose::Client}); }

calls::sdk::Config CertificateAuthority::serverConfig(const Identity& server) const
{
    calls::sdk::Config config;
    config.rootCertificate = m_rootPem;
    config.certificate = server.certificate;
    config.privateKey = server.privateKey;
    return config;
}

calls::sdk::Config CertificateAuthority::clientConfig(const Identity& client, std::uint16_t port) const
{
    calls::sdk::Config config = serverConfig(client);
    config.port = port;
    return config;
}

calls::sdk::TlsMaterial CertificateAuthority::tlsMaterial(const Identity& server, const Identity* client) const
{
    calls::sdk::TlsMaterial material{
        .rootCertificate = m_rootPem, .serverCertificate = server.certificate, .serverKey = server.privateKey};
    if (client != nullptr) {
        material.clientCertificate = client->certificate;
        material.clientKey = client->privateKey;
    }
    return material;
}

} // namespace rudiv::test_support

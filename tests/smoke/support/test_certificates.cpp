#include "smoke/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace rudiv::smoke {
namespace {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const
    {
        Free(p);
    }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

[[noreturn]] void fail(std::string_view what)
{
    std::string message(what);
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        message += ": ";
        message += reason;
    }
    ERR_clear_error();
    throw std::runtime_error(message);
}

template <typename T>
T* check(T* value, std::string_view what)
{
    if (value == nullptr)
        fail(what);
    return value;
}

void check(int result, std::string_view what)
{
    if (result <= 0)
        fail(what);
}

KeyPtr makeKey() { return KeyPtr(check(EVP_EC_gen("P-256"), "EC key generation")); }

BioPtr memoryBio() { return BioPtr(check(BIO_new(BIO_s_mem()), "BIO_new")); }

std::string drain(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string toPem(X509* cert)
{
    BioPtr bio = memoryBio();
    check(PEM_write_bio_X509(bio.get(), cert), "PEM_write_bio_X509");
    return drain(bio.get());
}

std::string toPem(EVP_PKEY* key)
{
    BioPtr bio = memoryBio();
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "PEM_write_bio_PrivateKey");
    return drain(bio.get());
}

BioPtr readBio(const std::string& pem)
{
    return BioPtr(check(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), "BIO_new_mem_buf"));
}

CertPtr parseCertificate(const std::string& pem)
{
    BioPtr bio = readBio(pem);
    return CertPtr(check(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), "parse certificate"));
}

KeyPtr parseKey(const std::string& pem)
{
    BioPtr bio = readBio(pem);
    return KeyPtr(check(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), "parse key"));
}

// The subject key must be set before the extensions: "subjectKeyIdentifier=hash" reads it.
CertPtr newCertificate(std::string_view commonName, EVP_PKEY* subjectKey)
{
    CertPtr cert(check(X509_new(), "X509_new"));
    check(X509_set_version(cert.get(), X509_VERSION_3), "X509_set_version");

    unsigned char serialBytes[16];
    check(RAND_bytes(serialBytes, sizeof serialBytes), "RAND_bytes");
    serialBytes[0] &= 0x7f; // a positive serial
    BnPtr serial(check(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr), "BN_bin2bn"));
    check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())), "serial number");

    // Back-dated a little so that a clock a few minutes apart still accepts it.
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600), "notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600), "notAfter");

    X509_NAME* name = X509_get_subject_name(cert.get());
    const std::string cn(commonName);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0),
          "subject name");
    check(X509_set_pubkey(cert.get(), subjectKey), "X509_set_pubkey");
    return cert;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    ExtPtr ext(check(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()), OBJ_nid2sn(nid)));
    check(X509_add_ext(cert, ext.get(), -1), "X509_add_ext");
}

void sign(X509* cert, X509* issuer, EVP_PKEY* issuerKey)
{
    check(X509_set_issuer_name(cert, X509_get_subject_name(issuer)), "X509_set_issuer_name");
    check(X509_sign(cert, issuerKey, EVP_sha256()), "X509_sign");
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority(std::string_view commonName)
{
    KeyPtr key = makeKey();
    CertPtr cert = newCertificate(commonName, key.get());
    addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    sign(cert.get(), cert.get(), key.get());
    m_identity = {toPem(cert.get()), toPem(key.get())};
}

PemIdentity TestCertificateAuthority::issue(std::string_view commonName, CertificatePurpose purpose,
                                            const std::vector<std::string>& subjectAltNames) const
{
    const CertPtr caCert = parseCertificate(m_identity.certificate);
    const KeyPtr caKey = parseKey(m_identity.privateKey);

    KeyPtr key = makeKey();
    CertPtr cert = newCertificate(commonName, key.get());
    addExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), caCert.get(), NID_ext_key_usage,
                 purpose == CertificatePurpose::Server ? "serverAuth" : "clientAuth");
    addExtension(cert.get(), caCert.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always");
    if (!subjectAltNames.empty()) {
        std::string names;
        for (const std::string& entry : subjectAltNames)
            names += (names.empty() ? "" : ",") + entry;
        addExtension(cert.get(), caCert.get(), NID_subject_alt_name, names);
    }
    sign(cert.get(), caCert.get(), caKey.get());
    return {toPem(cert.get()), toPem(key.get())};
}

} // namespace rudiv::smoke

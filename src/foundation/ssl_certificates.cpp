#include "foundation/ssl_certificates.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <ctime>
#include <limits>

namespace std_utils::ssl {

namespace {

// Certificates are never encrypted; refusing a pass phrase keeps OpenSSL from prompting on a terminal
// when a damaged or hostile PEM block claims to be.
int refusePassPhrase(char*, int, int, void*) { return -1; }

std::string memoryBioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    if (size <= 0 || data == nullptr) {
        return {};
    }
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

void setVerifiedHostName(SSL* ssl, const char* hostName)
{
    // Both results are ignored: a failure shows later as a failed handshake.
    (void)SSL_set1_host(ssl, hostName);
    (void)SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(hostName));
}

PemCertificates parsePemCertificates(const char* data, std::size_t size)
{
    PemCertificates result;
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        spdlog::error("SSL: The PEM data is too big to parse X509");
        return result;
    }
    BioPtr bio(BIO_new_mem_buf(data, static_cast<int>(size)));
    if (!bio) {
        spdlog::error("SSL: Failed to create memory BIO");
        return result;
    }
    // Every certificate takes more than one byte, so the size bounds the number of reads.
    for (std::size_t read = 0; read < size; ++read) {
        X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, refusePassPhrase, nullptr);
        if (certificate == nullptr) {
            const unsigned long error = ERR_peek_last_error();
            if (ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE && !ERR_SYSTEM_ERROR(error)) {
                // No further block: the end of the text.
                ERR_clear_error();
                result.hasErrors = false;
            } else {
                spdlog::warn("SSL: Error while parsing PEM certificate {}: {}", result.certificates.size(), error);
            }
            break;
        }
        result.certificates.emplace_back(certificate);
    }
    return result;
}

X509Ptr parseDerCertificate(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<long>::max())) {
        spdlog::error("SSL: The DER data is too big to parse X509");
        return {};
    }
    const unsigned char* cursor = data;
    return X509Ptr(d2i_X509(nullptr, &cursor, static_cast<long>(size)));
}

std::optional<std::vector<std::uint8_t>> toDer(const X509* certificate)
{
    const int size = i2d_X509(certificate, nullptr);
    if (size < 0) {
        spdlog::error("SSL: Can not get DER data size from the OpenSSL certificate");
        return std::nullopt;
    }
    std::vector<std::uint8_t> der(static_cast<std::size_t>(size), 0);
    // i2d_X509 moves the pointer it is given past the written bytes.
    unsigned char* out = der.data();
    if (i2d_X509(certificate, &out) < 0) {
        spdlog::error("SSL: Can not convert a certificate from OpenSSL internal format to DER");
        return std::nullopt;
    }
    return der;
}

std::optional<std::vector<std::uint8_t>> getCertificateDer(X509_STORE_CTX* context)
{
    X509* certificate = X509_STORE_CTX_get0_cert(context);
    if (certificate == nullptr) {
        spdlog::error("SSL: Can not get X509 certificate from X509_STORE_CTX");
        return std::nullopt;
    }
    return toDer(certificate);
}

void addCertificatesToStore(SSL_CTX* context, const std::vector<X509Ptr>& certificates)
{
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const auto& certificate : certificates) {
        if (X509_STORE_add_cert(store, certificate.get()) != 1) {
            spdlog::warn("SSL: Can not add a certificate to SSL_CTX store");
        }
    }
}

bool addCertificateToStore(SSL_CTX* context, X509* certificate)
{
    return X509_STORE_add_cert(SSL_CTX_get_cert_store(context), certificate) == 1;
}

std::string getSubjectName(const X509* certificate)
{
    if (certificate == nullptr) {
        return {};
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) {
        return {};
    }
    if (X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253) <= 0) {
        return {};
    }
    return memoryBioText(bio.get());
}

std::string toString(const ASN1_GENERALIZEDTIME* time)
{
    if (time == nullptr) {
        return {};
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) {
        return {};
    }
    if (ASN1_GENERALIZEDTIME_print(bio.get(), time) != 1) {
        return {};
    }
    return memoryBioText(bio.get());
}

std::optional<std::chrono::system_clock::time_point> toTimePoint(const ASN1_GENERALIZEDTIME* time)
{
    std::tm broken{};
    if (ASN1_TIME_to_tm(time, &broken) != 1) {
        spdlog::warn("SSL: Failed to convert ASN1_GENERALSTRING to tm");
        return std::nullopt;
    }
    errno = 0;
    const std::time_t seconds = timegm(&broken);
    if (seconds == static_cast<std::time_t>(-1)) {
        spdlog::warn("SSL: Failed to convert tm to time_t (errno {})", errno);
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

} // namespace std_utils::ssl

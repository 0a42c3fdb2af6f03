#include "core/transport/ssl_client_context.h"

#include "foundation/ssl_certificates.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstring>

namespace calls::transport {

namespace {

struct ParsedEntry {
    std::string name;
    std::vector<std_utils::ssl::X509Ptr> certificates;
};

// Parsed once per process, however many contexts are made.
const std::vector<ParsedEntry>& parsedEmbeddedCertificates()
{
    static const std::vector<ParsedEntry> parsed = [] {
        std::vector<ParsedEntry> entries;
        for (const auto& entry : embeddedCertificates()) {
            auto pem = std_utils::ssl::parsePemCertificates(entry.pem, std::strlen(entry.pem));
            if (pem.hasErrors)
                spdlog::default_logger_raw()->error("Error occurred while parsing '{}'", entry.name);
            entries.push_back({entry.name, std::move(pem.certificates)});
        }
        return entries;
    }();
    return parsed;
}

void addEmbeddedCertificates(SSL_CTX* context)
{
    for (const auto& entry : parsedEmbeddedCertificates()) {
        for (std::size_t index = 0; index < entry.certificates.size(); ++index) {
            if (std_utils::ssl::addCertificateToStore(context, entry.certificates[index].get())) {
                spdlog::default_logger_raw()->debug("Added the embedded certificate '{}' number {} to the ssl context",
                                                    entry.name, index);
            } else {
                spdlog::default_logger_raw()->warn("Can not add the embedded certificate '{}' number {} to the ssl context",
                                                   entry.name, index);
            }
        }
    }
}

} // namespace

SSLClientContext::SSLClientContext(const SSLCertVerifyConfig& settings, std_utils::OCSPStatusCacheSPtr cache)
    : m_context(boost::asio::ssl::context::tls_client)
    , m_settings(settings)
    , m_ocspStatusCache(std::move(cache))
{
    auto* native = m_context.native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION);
    if (SSL_CTX_set_default_verify_paths(native) != 1)
        spdlog::default_logger_raw()->warn("Can not set default verify paths for OpenSSL context");
    addEmbeddedCertificates(native);
    if (!m_ocspStatusCache)
        m_ocspStatusCache = std::make_shared<std_utils::OCSPStatusCache>(nullptr);
}

VerifyCallback makeSSLVerifyCallback(std_utils::OCSPStatusCacheSPtr cache, bool verifyRevocation)
{
    return [cache = std::move(cache), verifyRevocation](bool preverified, boost::asio::ssl::verify_context& context) {
        auto* store = context.native_handle();
        if (!preverified) {
            spdlog::default_logger_raw()->warn("Got OpenSSL certificate verification error {}", X509_STORE_CTX_get_error(store));
            return false;
        }
        if (!verifyRevocation)
            return true;
        const auto start = std::chrono::steady_clock::now();
        const bool passed = std_utils::ssl::verifyOCSP(store, *cache);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (took > 1000)
            spdlog::default_logger_raw()->warn("SSL certificate revocation verification took {}ms", took);
        if (!passed) {
            spdlog::default_logger_raw()->warn("Got revoked SSL certificate");
            return false;
        }
        return true;
    };
}

void configureSslStream(SslStream& stream, const SSLClientContext& context, const char* host)
{
    stream.set_verify_mode(boost::asio::ssl::verify_peer);
    stream.set_verify_callback(makeSSLVerifyCallback(context.ocspStatusCache(), context.settings().verifyRevocation));
    if (host)
        std_utils::ssl::setVerifiedHostName(stream.native_handle(), host);
}

} // namespace calls::transport

#pragma once

// What every TLS connection of the calls core to its servers is built from: a context with the
// trust anchors (the system's and the embedded ones), fixed to TLS 1.2, and per-connection streams
// that always verify their peer.

#include "core/types/config/ssl_verify_config.h"
#include "foundation/ocsp.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/ssl/verify_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <functional>
#include <string>
#include <vector>

namespace calls {

namespace transport {

using SslStream = boost::asio::ssl::stream<boost::beast::tcp_stream>;

// The certificate authorities that the program carries, by name, in the order they are trusted.
struct EmbeddedCertificate {
    const char* name;
    const char* pem;
};
const std::vector<EmbeddedCertificate>& embeddedCertificates();

class SSLClientContext {
public:
    // `settings.enabled` travels along unchanged: the peer is verified either way. A null cache is
    // replaced by a cache of the context's own.
    SSLClientContext(const SSLCertVerifyConfig& settings, std_utils::OCSPStatusCacheSPtr cache);
    SSLClientContext(const SSLClientContext&) = delete;
    SSLClientContext& operator=(const SSLClientContext&) = delete;

    boost::asio::ssl::context& context() { return m_context; }
    const SSLCertVerifyConfig& settings() const { return m_settings; }
    const std_utils::OCSPStatusCacheSPtr& ocspStatusCache() const { return m_ocspStatusCache; }

private:
    boost::asio::ssl::context m_context;
    SSLCertVerifyConfig m_settings;
    std_utils::OCSPStatusCacheSPtr m_ocspStatusCache;
};

using VerifyCallback = std::function<bool(bool, boost::asio::ssl::verify_context&)>;

// Accepts a certificate only when OpenSSL's chain check did and, with revocation checks on, when
// its chain is not revoked.
VerifyCallback makeSSLVerifyCallback(std_utils::OCSPStatusCacheSPtr cache, bool verifyRevocation);

// Puts a new stream of the context in verify-peer mode with the callback above; with a host, also
// the name the certificate must match and the server name sent. Boost's errors are thrown.
void configureSslStream(SslStream& stream, const SSLClientContext& context, const char* host);

} // namespace transport
} // namespace calls

#include "core/transport/ssl_client_context.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

using calls::transport::SSLClientContext;

TEST(SSLClientContextTest, FixedToTls12AndCarriesTheEmbeddedAuthorities)
{
    DefaultLogCapture log;
    SSLClientContext context({}, nullptr);
    auto* native = context.context().native_handle();
    EXPECT_EQ(SSL_CTX_get_min_proto_version(native), TLS1_2_VERSION);
    EXPECT_EQ(SSL_CTX_get_max_proto_version(native), TLS1_2_VERSION);
    EXPECT_NE(SSL_CTX_get_options(native) & SSL_OP_NO_COMPRESSION, 0u);
    ASSERT_NE(context.ocspStatusCache(), nullptr);
    for (const auto& entry : calls::transport::embeddedCertificates())
        EXPECT_TRUE(log.contains(fmt::format("Added the embedded certificate '{}' number 0 to the ssl context", entry.name)))
            << entry.name;
    EXPECT_FALSE(log.contains("Error occurred while parsing"));
}

TEST(SSLClientContextTest, ContextsShareAGivenCache)
{
    auto cache = std::make_shared<std_utils::OCSPStatusCache>(nullptr);
    SSLClientContext a({true, true}, cache);
    SSLClientContext b({false, false}, cache);
    EXPECT_EQ(a.ocspStatusCache(), cache);
    EXPECT_EQ(b.ocspStatusCache(), cache);
    EXPECT_TRUE(a.settings().verifyRevocation);
}

TEST(SSLClientContextTest, StreamsVerifyTheirPeerEvenWhenVerificationIsSwitchedOff)
{
    boost::asio::io_context loop;
    SSLClientContext context({false, false}, nullptr);
    calls::transport::SslStream stream(boost::beast::tcp_stream(loop), context.context());
    calls::transport::configureSslStream(stream, context, "calls.test");
    EXPECT_EQ(SSL_get_verify_mode(stream.native_handle()) & SSL_VERIFY_PEER, SSL_VERIFY_PEER);
    auto* param = SSL_get0_param(stream.native_handle());
    ASSERT_NE(X509_VERIFY_PARAM_get0_host(param, 0), nullptr);
    EXPECT_STREQ(X509_VERIFY_PARAM_get0_host(param, 0), "calls.test");
    EXPECT_STREQ(SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name), "calls.test");
}

TEST(SSLClientContextTest, ARejectedChainIsLoggedWithOpenSSLsCode)
{
    DefaultLogCapture log;
    auto callback = calls::transport::makeSSLVerifyCallback(nullptr, false);
    X509_STORE_CTX* store = X509_STORE_CTX_new();
    X509_STORE_CTX_set_error(store, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
    boost::asio::ssl::verify_context verify(store);
    EXPECT_FALSE(callback(false, verify));
    EXPECT_TRUE(
        log.contains(fmt::format("Got OpenSSL certificate verification error {}", X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY)));
    // Without revocation checks a chain OpenSSL accepted passes as it is.
    EXPECT_TRUE(callback(true, verify));
    X509_STORE_CTX_free(store);
}

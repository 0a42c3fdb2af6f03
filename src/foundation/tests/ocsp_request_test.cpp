#include "ocsp_check.h"

#include "test_support/default_log_capture.h"
#include "test_support/ocsp_responder.h"
#include "test_support/pki.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/err.h>

#include <system_error>

namespace {

using rudiv::test_support::OcspResponder;
using rudiv::test_support::TestCertificate;
using std_utils::ssl::OCSPParams;
using std_utils::ssl::sendOCSPRequest;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class OcspRequestTest : public testing::Test {
protected:
    static void SetUpTestSuite() { rudiv::test_support::bypassProxies(); }

    void SetUp() override
    {
        m_request.reset(OCSP_REQUEST_new());
        OCSP_request_add0_id(m_request.get(), OCSP_cert_to_id(EVP_sha1(), m_leaf.get(), m_root.get()));
        m_params = {m_leaf.get(), m_root.get(), nullptr, nullptr};
        m_responder.answers().set(m_leaf.get(), {});
    }
    void TearDown() override { ERR_clear_error(); }

    std::string paramsText() const { return std_utils::ssl::toString(m_params); }

    TestCertificate m_root = rudiv::test_support::makeCertificate({.commonName = "Test Root", .isCa = true});
    TestCertificate m_leaf = rudiv::test_support::makeCertificate({.commonName = "leaf.test"}, &m_root);
    OcspResponder m_responder{m_root};
    std_utils::ssl::OcspRequestPtr m_request;
    OCSPParams m_params;
    DefaultLogCapture m_log;
};

TEST_F(OcspRequestTest, PostsTheRequestAndDecodesTheAnswer)
{
    const auto response = sendOCSPRequest(m_responder.url(), m_request.get(), m_params, 5s);

    ASSERT_TRUE(response);
    EXPECT_EQ(OCSP_response_status(response.get()), OCSP_RESPONSE_STATUS_SUCCESSFUL);
    const auto requests = m_responder.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/ocsp");
    EXPECT_EQ(requests[0].host, "127.0.0.1");
    EXPECT_EQ(requests[0].contentType, "application/ocsp-request");
    EXPECT_THAT(m_log.entries(), IsEmpty());
}

TEST_F(OcspRequestTest, ParamsTextNamesCertificateAndIssuer)
{
    EXPECT_EQ(paramsText(), "Certificate Subject: CN=leaf.test,O=Rudiv Test, Issuer Subject: CN=Test Root,O=Rudiv Test");
}

TEST_F(OcspRequestTest, TimeoutOutsideOneSecondToTheLargestIntIsACallerError)
{
    struct Case {
        std::chrono::seconds timeout;
        const char* message;
    };
    const Case cases[] = {
        {0s, "\"Timeout must not be zero\" (timeout.count() != 0)"},
        {std::chrono::seconds(2147483648LL), "\"Timeout is too big\" (timeout.count() <= std::numeric_limits<int>::max())"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.message);
        DefaultLogCapture log;

        EXPECT_FALSE(sendOCSPRequest(m_responder.url(), m_request.get(), m_params, testCase.timeout));

        EXPECT_THAT(log.texts(spdlog::level::critical), ElementsAre(HasSubstr(testCase.message)));
    }
    EXPECT_EQ(m_responder.requestCount(), 0);
}

TEST_F(OcspRequestTest, FailuresGiveNoResponse)
{
    struct Case {
        const char* name;
        std::string url;
        OcspResponder::Behaviour behaviour;
        const char* line;
    };
    const Case cases[] = {
        {"unterminated IPv6 host", "http://[::1/ocsp", OcspResponder::Behaviour::Answer,
         "SSL: Failed to parse the OCSP url 'http://[::1/ocsp'. "},
        {"port out of range", "http://127.0.0.1:99999/ocsp", OcspResponder::Behaviour::Answer,
         "SSL: Failed to parse the OCSP url 'http://127.0.0.1:99999/ocsp'. "},
        {"scheme that is not HTTP", "ftp://127.0.0.1/ocsp", OcspResponder::Behaviour::Answer,
         "SSL: Failed to parse the OCSP url 'ftp://127.0.0.1/ocsp'. "},
        {"refused connection", OcspResponder::refusedUrl(), OcspResponder::Behaviour::Answer,
         "SSL: Failed to make an OCSP request to "},
        {"body that is no OCSP response", m_responder.url(), OcspResponder::Behaviour::NotOcsp,
         "SSL: Failed to make an OCSP request to "},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_responder.setBehaviour(testCase.behaviour);
        DefaultLogCapture log;

        // OpenSSL retries a refused connection until the timeout, so keep that short.
        EXPECT_FALSE(sendOCSPRequest(testCase.url, m_request.get(), m_params, 1s));

        EXPECT_THAT(log.texts(spdlog::level::err), ElementsAre(testing::StartsWith(testCase.line)));
        EXPECT_THAT(log.texts(spdlog::level::err), ElementsAre(testing::EndsWith(paramsText())));
        ERR_clear_error();
    }
}

TEST_F(OcspRequestTest, SilentResponderTimesOut)
{
    m_responder.setBehaviour(OcspResponder::Behaviour::Silent);

    EXPECT_FALSE(sendOCSPRequest(m_responder.url(), m_request.get(), m_params, 1s));

    EXPECT_THAT(m_log.texts(spdlog::level::err),
                ElementsAre("SSL: Failed to make an OCSP request to " + m_responder.url() + ". " + paramsText()));
}

TEST(OcspUrlTest, SplitsHostPortAndPath)
{
    struct Case {
        const char* url;
        const char* host;
        const char* port;
        const char* path;
    };
    const Case cases[] = {
        {"http://ocsp.test/check", "ocsp.test", "80", "/check"},
        {"http://ocsp.test:8080", "ocsp.test", "8080", "/"},
        {"https://ocsp.test/tls", "ocsp.test", "443", "/tls"},
        {"http://127.0.0.1:2560/a/b", "127.0.0.1", "2560", "/a/b"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        const auto parts = std_utils::ssl::parseOCSPUrl(testCase.url);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->host, testCase.host);
        EXPECT_EQ(parts->port, testCase.port);
        EXPECT_EQ(parts->path, testCase.path);
    }
    for (const char* malformed : {"http://[::1", "http://h:99999/", "http://h:abc/", "ftp://h/"}) {
        EXPECT_FALSE(std_utils::ssl::parseOCSPUrl(malformed)) << malformed;
    }
    ERR_clear_error();
}

TEST_F(OcspRequestTest, TlsSchemeIsFetchedOverPlainHttpOnPort443)
{
    std::unique_ptr<OcspResponder> tlsPort;
    try {
        tlsPort = std::make_unique<OcspResponder>(m_root, 443);
    } catch (const std::system_error& error) {
        FAIL() << "port 443 on 127.0.0.1 could not be bound (taken, or the tests run without the right to bind it): "
               << error.what();
    }

    const auto response = sendOCSPRequest("https://127.0.0.1/ocsp", m_request.get(), m_params, 5s);

    ASSERT_TRUE(response);
    EXPECT_EQ(tlsPort->requestCount(), 1);
}

} // namespace

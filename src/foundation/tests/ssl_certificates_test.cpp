#include "foundation/ssl_certificates.h"

#include "test_support/default_log_capture.h"
#include "test_support/pki.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/err.h>

#include <chrono>
#include <ctime>
#include <limits>

namespace {

using namespace std_utils::ssl;
using rudiv::test_support::TestCertificate;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

class SslCertificatesTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = new TestCertificate(rudiv::test_support::makeCertificate({.commonName = "Test Root", .isCa = true}));
        s_leaf = new TestCertificate(rudiv::test_support::makeCertificate(
            {.commonName = "server.test", .dnsNames = {"server.test", "alt.server.test"}}, s_root));
        s_other = new TestCertificate(
            rudiv::test_support::makeCertificate({.commonName = "other.test", .dnsNames = {"other.test"}}, s_root));
    }
    static void TearDownTestSuite()
    {
        delete s_other;
        delete s_leaf;
        delete s_root;
    }
    void TearDown() override { ERR_clear_error(); }

    static TestCertificate* s_root;
    static TestCertificate* s_leaf;
    static TestCertificate* s_other;
    DefaultLogCapture m_log;
};

TestCertificate* SslCertificatesTest::s_root = nullptr;
TestCertificate* SslCertificatesTest::s_leaf = nullptr;
TestCertificate* SslCertificatesTest::s_other = nullptr;

TEST_F(SslCertificatesTest, ReadsConcatenatedCertificatesInOrderSkippingTextBetweenBlocks)
{
    const std::string pem = "Subject: CN=Test Root\nIssuer: CN=Test Root\n" + s_root->pem() + "Subject: CN=server.test\n" +
        s_leaf->pem() + "Subject: CN=other.test\n" + s_other->pem();

    const auto result = parsePemCertificates(pem.data(), pem.size());

    EXPECT_FALSE(result.hasErrors);
    ASSERT_EQ(result.certificates.size(), 3u);
    EXPECT_EQ(X509_cmp(result.certificates[0].get(), s_root->get()), 0);
    EXPECT_EQ(X509_cmp(result.certificates[1].get(), s_leaf->get()), 0);
    EXPECT_EQ(X509_cmp(result.certificates[2].get(), s_other->get()), 0);
    EXPECT_THAT(m_log.entries(), IsEmpty());
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(SslCertificatesTest, KeepsCertificatesBeforeADamagedBlockAndReportsItsIndex)
{
    std::string damaged = s_leaf->pem();
    damaged.replace(damaged.find('\n') + 10, 8, "!!!!!!!!");
    const std::string pem = s_root->pem() + damaged + s_other->pem();

    const auto result = parsePemCertificates(pem.data(), pem.size());

    EXPECT_TRUE(result.hasErrors);
    ASSERT_EQ(result.certificates.size(), 1u);
    EXPECT_EQ(X509_cmp(result.certificates[0].get(), s_root->get()), 0);
    EXPECT_THAT(m_log.texts(spdlog::level::warn), ElementsAre(StartsWith("SSL: Error while parsing PEM certificate 1: ")));
}

TEST_F(SslCertificatesTest, PemTextsWithoutCertificates)
{
    struct Case {
        const char* name;
        std::string text;
        bool hasErrors;
        std::size_t warnings;
    };
    const std::string truncated = s_leaf->pem().substr(0, 200);
    const std::string encrypted = "-----BEGIN CERTIFICATE-----\nProc-Type: 4,ENCRYPTED\n"
                                  "DEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\n\n"
                                  "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
                                  "-----END CERTIFICATE-----\n";
    const std::string notACertificate = "-----BEGIN CERTIFICATE-----\naGVsbG8gd29ybGQ=\n-----END CERTIFICATE-----\n";
    const Case cases[] = {
        {"empty text", "", true, 0},
        {"plain text", "no certificates here\n", false, 0},
        {"truncated block", truncated, true, 1},
        {"encrypted block", encrypted, true, 1},
        {"block that is no certificate", notACertificate, true, 1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        DefaultLogCapture log;

        const auto result = parsePemCertificates(testCase.text.data(), testCase.text.size());

        EXPECT_THAT(result.certificates, IsEmpty());
        EXPECT_EQ(result.hasErrors, testCase.hasErrors);
        EXPECT_EQ(log.texts(spdlog::level::warn).size(), testCase.warnings);
        ERR_clear_error();
    }
}

TEST_F(SslCertificatesTest, RefusesPemLargerThanTheLargestIntBeforeReadingIt)
{
    const std::string pem = s_root->pem();

    // The size is checked before any byte is read, so a short buffer is enough to show it.
    const auto result = parsePemCertificates(pem.data(), std::size_t{2147483648u});

    EXPECT_TRUE(result.hasErrors);
    EXPECT_THAT(result.certificates, IsEmpty());
    EXPECT_THAT(m_log.texts(spdlog::level::err), ElementsAre("SSL: The PEM data is too big to parse X509"));
}

TEST_F(SslCertificatesTest, DerRoundTripGivesTheSameBytes)
{
    const auto der = s_leaf->der();

    const X509Ptr parsed = parseDerCertificate(der.data(), der.size());
    ASSERT_TRUE(parsed);
    const auto written = toDer(parsed.get());

    ASSERT_TRUE(written);
    EXPECT_EQ(*written, der);
    EXPECT_EQ(X509_cmp(parsed.get(), s_leaf->get()), 0);
}

TEST_F(SslCertificatesTest, MalformedDerGivesNoCertificateWithoutLogging)
{
    const auto der = s_leaf->der();
    const std::vector<std::uint8_t> truncated(der.begin(), der.begin() + der.size() / 2);
    const std::vector<std::uint8_t> garbage{0x30, 0x82, 0xFF, 0xFF, 0x01, 0x02};

    EXPECT_FALSE(parseDerCertificate(truncated.data(), truncated.size()));
    EXPECT_FALSE(parseDerCertificate(garbage.data(), garbage.size()));
    EXPECT_FALSE(parseDerCertificate(der.data(), 0));
    EXPECT_THAT(m_log.entries(), IsEmpty());
}

TEST_F(SslCertificatesTest, RefusesDerLargerThanTheLargestLong)
{
    const auto der = s_leaf->der();

    EXPECT_FALSE(parseDerCertificate(der.data(), std::size_t{std::numeric_limits<long>::max()} + 1));
    EXPECT_THAT(m_log.texts(spdlog::level::err), ElementsAre("SSL: The DER data is too big to parse X509"));
}

TEST_F(SslCertificatesTest, CertificateDerOfAVerificationIsThatOfItsTarget)
{
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, s_root->get());
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    ASSERT_EQ(X509_STORE_CTX_init(context, store, s_leaf->get(), nullptr), 1);
    ASSERT_EQ(X509_verify_cert(context), 1);

    const auto der = getCertificateDer(context);

    ASSERT_TRUE(der);
    EXPECT_EQ(*der, s_leaf->der());
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
}

TEST_F(SslCertificatesTest, CertificateDerOfAVerificationWithoutTarget)
{
    X509_STORE_CTX* context = X509_STORE_CTX_new();

    EXPECT_FALSE(getCertificateDer(context));
    EXPECT_THAT(m_log.texts(spdlog::level::err), ElementsAre("SSL: Can not get X509 certificate from X509_STORE_CTX"));
    X509_STORE_CTX_free(context);
}

TEST_F(SslCertificatesTest, AddsEveryCertificateThatCanBeAddedAndWarnsForTheOthers)
{
    auto context = rudiv::test_support::makeClientContext({});
    std::vector<X509Ptr> certificates;
    certificates.emplace_back();
    certificates.emplace_back(s_root->share().certificate.release());

    addCertificatesToStore(context.get(), certificates);

    EXPECT_THAT(m_log.texts(spdlog::level::warn), ElementsAre("SSL: Can not add a certificate to SSL_CTX store"));
    // The vector keeps its own reference; the store holds another one.
    ASSERT_TRUE(certificates[1]);
    const auto* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(context.get()));
    ASSERT_EQ(sk_X509_OBJECT_num(objects), 1);
    EXPECT_EQ(X509_cmp(X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, 0)), s_root->get()), 0);
}

TEST_F(SslCertificatesTest, AddsOneCertificateWithoutLogging)
{
    auto context = rudiv::test_support::makeClientContext({});

    EXPECT_TRUE(addCertificateToStore(context.get(), s_root->get()));
    EXPECT_FALSE(addCertificateToStore(context.get(), nullptr));
    EXPECT_THAT(m_log.entries(), IsEmpty());
}

TEST_F(SslCertificatesTest, SubjectNameInRfc2253Form)
{
    EXPECT_EQ(getSubjectName(s_leaf->get()), "CN=server.test,O=Rudiv Test");
    EXPECT_EQ(getSubjectName(nullptr), "");
}

TEST_F(SslCertificatesTest, TimeTextsAndTimePoints)
{
    ASN1_GENERALIZEDTIME* time = ASN1_GENERALIZEDTIME_new();
    ASSERT_EQ(ASN1_GENERALIZEDTIME_set_string(time, "20300102030405Z"), 1);

    EXPECT_EQ(toString(time), "Jan  2 03:04:05 2030 GMT");
    const auto point = toTimePoint(time);
    ASSERT_TRUE(point);
    // 2030-01-02T03:04:05Z
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*point), 1893553445);
    EXPECT_EQ(toString(nullptr), "");
    EXPECT_THAT(m_log.entries(), IsEmpty());
    ASN1_GENERALIZEDTIME_free(time);
}

TEST_F(SslCertificatesTest, NullTimeIsTheCurrentSecond)
{
    // OpenSSL reads time(), a coarse clock that can trail system_clock by a tick across a second
    // boundary, so the lower bound comes from the same clock.
    const auto before = std::chrono::system_clock::from_time_t(std::time(nullptr));

    const auto point = toTimePoint(nullptr);

    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(point);
    EXPECT_GE(*point, before);
    EXPECT_LE(*point, after);
}

TEST_F(SslCertificatesTest, MalformedTimeGivesNoTimePoint)
{
    ASN1_GENERALIZEDTIME* time = ASN1_GENERALIZEDTIME_new();
    // Stored without the checks of set_string, as a damaged certificate would carry it.
    ASSERT_EQ(ASN1_STRING_set(time, "2030-99-99 junk", -1), 1);

    EXPECT_FALSE(toTimePoint(time));
    EXPECT_THAT(m_log.texts(spdlog::level::warn), ElementsAre("SSL: Failed to convert ASN1_GENERALSTRING to tm"));
    ASN1_GENERALIZEDTIME_free(time);
}

TEST_F(SslCertificatesTest, HandshakeRequiresTheNamedHostAndSendsItAsServerName)
{
    struct Case {
        const char* hostName;
        bool passes;
    };
    const Case cases[] = {
        {"server.test", true},
        {"alt.server.test", true},
        {"other.test", false},
        {"test", false},
    };
    auto serverContext = rudiv::test_support::makeServerContext(*s_leaf, {});
    auto clientContext = rudiv::test_support::makeClientContext({});
    addCertificatesToStore(clientContext.get(), parsePemCertificates(s_root->pem().data(), s_root->pem().size()).certificates);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.hostName);
        rudiv::test_support::SslPtr client(SSL_new(clientContext.get()));
        rudiv::test_support::SslPtr server(SSL_new(serverContext.get()));

        setVerifiedHostName(client.get(), testCase.hostName);
        const auto result = rudiv::test_support::runHandshake(client.get(), server.get());

        EXPECT_EQ(result.clientDone, testCase.passes);
        EXPECT_EQ(result.clientVerifyResult, testCase.passes ? X509_V_OK : X509_V_ERR_HOSTNAME_MISMATCH);
        EXPECT_EQ(result.serverName, testCase.hostName);
    }
}

} // namespace

// The certificates of the service link, checked with OpenSSL itself and over a real link.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <future>
#include <memory>
#include <vector>

#include "link/cert_generator.h"
#include "fakes.h"
#include "foundation/openssl_ptr.h"
#include "rpc/client.h"
#include "rpc/server.h"
#include "test_support/pki.h"

namespace CallsTest {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

using Certificate = std_utils::ssl::X509Ptr;
using Key = std_utils::ssl::KeyPtr;

Certificate readCertificate(const std::string& pem)
{
    const std_utils::ssl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// Reading without a pass phrase callback fails for an encrypted key.
Key readKey(const std::string& pem)
{
    const std_utils::ssl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Key(PEM_read_bio_PrivateKey(
        bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
}

// Verifies `leaf` against `root` alone for the given purpose.
bool verifies(X509* root, X509* leaf, int purpose)
{
    const std_utils::ssl::X509StorePtr store(X509_STORE_new());
    X509_STORE_add_cert(store.get(), root);
    const std_utils::ssl::X509StoreContextPtr context(X509_STORE_CTX_new());
    X509_STORE_CTX_init(context.get(), store.get(), leaf, nullptr);
    X509_STORE_CTX_set_purpose(context.get(), purpose);
    return X509_verify_cert(context.get()) == 1;
}

std::string commonName(X509_NAME* name)
{
    char text[256] = {};
    X509_NAME_get_text_by_NID(name, NID_commonName, text, sizeof(text));
    return text;
}

long serial(X509* certificate) { return ASN1_INTEGER_get(X509_get0_serialNumber(certificate)); }

int validDays(X509* certificate)
{
    int days = 0;
    int seconds = 0;
    ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate), X509_get0_notAfter(certificate));
    return seconds == 0 ? days : -1;
}

class CertificatesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { generator = std::make_shared<Calls::Native::RpcOpenSSLCertGenerator>(); }
    static void TearDownTestSuite() { generator.reset(); }

    static inline std::shared_ptr<Calls::Native::RpcOpenSSLCertGenerator> generator;
};

TEST_F(CertificatesTest, TheLeavesChainToTheRootForTheirOwnPurposeOnly)
{
    const auto root = readCertificate(*generator->getRootCert());
    const auto server = readCertificate(*generator->getServerCert());
    const auto client = readCertificate(*generator->getClientCert());
    ASSERT_TRUE(root && server && client);
    EXPECT_TRUE(verifies(root.get(), server.get(), X509_PURPOSE_SSL_SERVER));
    EXPECT_TRUE(verifies(root.get(), client.get(), X509_PURPOSE_SSL_CLIENT));
    EXPECT_FALSE(verifies(root.get(), server.get(), X509_PURPOSE_SSL_CLIENT));
    EXPECT_FALSE(verifies(root.get(), client.get(), X509_PURPOSE_SSL_SERVER));
    EXPECT_EQ(X509_check_ca(root.get()), 1);
    EXPECT_EQ(X509_check_ca(server.get()), 0);
    EXPECT_EQ(X509_check_ca(client.get()), 0);
}

TEST_F(CertificatesTest, NamesSerialsAndValidityFollowTheProfile)
{
    const auto root = readCertificate(*generator->getRootCert());
    const auto server = readCertificate(*generator->getServerCert());
    const auto client = readCertificate(*generator->getClientCert());
    EXPECT_EQ(commonName(X509_get_subject_name(root.get())), "Rudiv, CA");
    EXPECT_EQ(commonName(X509_get_issuer_name(root.get())), "Rudiv, CA");
    EXPECT_EQ(commonName(X509_get_subject_name(server.get())), "Calls Server");
    EXPECT_EQ(commonName(X509_get_subject_name(client.get())), "Calls Client");
    EXPECT_EQ(commonName(X509_get_issuer_name(client.get())), "Rudiv, CA");
    EXPECT_EQ(serial(root.get()), 1);
    EXPECT_EQ(serial(server.get()), 2);
    EXPECT_EQ(serial(client.get()), 3);
    for (X509* certificate : {root.get(), server.get(), client.get()}) {
        EXPECT_EQ(X509_get_version(certificate), 2);
        EXPECT_EQ(validDays(certificate), 365);
        EXPECT_EQ(X509_get_signature_nid(certificate), NID_sha256WithRSAEncryption);
        EXPECT_EQ(EVP_PKEY_get_bits(X509_get0_pubkey(certificate)), 2048);
    }
    EXPECT_EQ(X509_get_key_usage(root.get()), static_cast<std::uint32_t>(KU_KEY_CERT_SIGN | KU_CRL_SIGN));
    EXPECT_EQ(X509_get_key_usage(server.get()), UINT32_MAX) << "leaves carry no key usage";
    EXPECT_EQ(X509_get_extended_key_usage(server.get()), static_cast<std::uint32_t>(XKU_SSL_SERVER));
    EXPECT_EQ(X509_get_extended_key_usage(client.get()), static_cast<std::uint32_t>(XKU_SSL_CLIENT));
}

TEST_F(CertificatesTest, TheServerIsNamedForLocalhostAndTheLoopbackAddress)
{
    const auto server = readCertificate(*generator->getServerCert());
    EXPECT_EQ(X509_check_host(server.get(), "localhost", 0, 0, nullptr), 1);
    EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_host(server.get(), "example.test", 0, 0, nullptr), 0);
    const auto client = readCertificate(*generator->getClientCert());
    EXPECT_EQ(X509_check_host(client.get(), "localhost", 0, 0, nullptr), 0);
}

TEST_F(CertificatesTest, KeysAreUnencryptedPkcs8AndBelongToTheirCertificates)
{
    for (const auto& [certificatePem, keyPem] : {std::pair(*generator->getServerCert(), *generator->getServerKey()),
                                                 std::pair(*generator->getClientCert(), *generator->getClientKey())}) {
        EXPECT_THAT(keyPem, StartsWith("-----BEGIN PRIVATE KEY-----"));
        const auto key = readKey(keyPem);
        ASSERT_TRUE(key);
        EXPECT_EQ(X509_check_private_key(readCertificate(certificatePem).get(), key.get()), 1);
    }
    // The authority's key never leaves the generator.
    const auto root = readCertificate(*generator->getRootCert());
    EXPECT_NE(X509_check_private_key(root.get(), readKey(*generator->getServerKey()).get()), 1);
    EXPECT_NE(X509_check_private_key(root.get(), readKey(*generator->getClientKey()).get()), 1);
}

// The keys are made at once, on threads of their own: each certificate must still get its own.
TEST_F(CertificatesTest, EachCertificateHasAKeyOfItsOwn)
{
    const auto root = readCertificate(*generator->getRootCert());
    const auto server = readCertificate(*generator->getServerCert());
    const auto client = readCertificate(*generator->getClientCert());
    EXPECT_NE(EVP_PKEY_eq(X509_get0_pubkey(root.get()), X509_get0_pubkey(server.get())), 1);
    EXPECT_NE(EVP_PKEY_eq(X509_get0_pubkey(root.get()), X509_get0_pubkey(client.get())), 1);
    EXPECT_NE(EVP_PKEY_eq(X509_get0_pubkey(server.get()), X509_get0_pubkey(client.get())), 1);
    EXPECT_NE(*generator->getServerKey(), *generator->getClientKey());
}

TEST(CertGeneratorTest, AuthoritiesMadeAtTheSameTimeAreValidAndApart)
{
    auto first = std::async(std::launch::async, [] { return std::make_shared<Calls::Native::RpcOpenSSLCertGenerator>(); });
    auto second = std::async(std::launch::async, [] { return std::make_shared<Calls::Native::RpcOpenSSLCertGenerator>(); });
    const auto generators = {first.get(), second.get()};
    std::vector<Certificate> roots;
    for (const auto& made : generators) {
        roots.push_back(readCertificate(*made->getRootCert()));
        ASSERT_TRUE(roots.back());
    }
    std::size_t index = 0;
    for (const auto& made : generators) {
        const auto server = readCertificate(*made->getServerCert());
        const auto client = readCertificate(*made->getClientCert());
        EXPECT_TRUE(verifies(roots[index].get(), server.get(), X509_PURPOSE_SSL_SERVER));
        EXPECT_TRUE(verifies(roots[index].get(), client.get(), X509_PURPOSE_SSL_CLIENT));
        EXPECT_FALSE(verifies(roots[1 - index].get(), server.get(), X509_PURPOSE_SSL_SERVER));
        EXPECT_EQ(X509_check_private_key(server.get(), readKey(*made->getServerKey()).get()), 1);
        EXPECT_EQ(X509_check_private_key(client.get(), readKey(*made->getClientKey()).get()), 1);
        ++index;
    }
}

TEST_F(CertificatesTest, TheMaterialCarriesAMutualTlsLinkAndRefusesAnotherAuthority)
{
    calls::sdk::Config serverConfig;
    serverConfig.rootCertificate = generator->getRootCert();
    serverConfig.certificate = generator->getServerCert();
    serverConfig.privateKey = generator->getServerKey();
    calls::sdk::Server server(serverConfig);
    std::promise<std::string> loggedIn;
    server.subscribe(std::function<void(const calls::sdk::LoginRequestEvent&)>(
        [&](const calls::sdk::LoginRequestEvent& event) { loggedIn.set_value(event.userId); }));
    server.start();

    const auto loginThrough = [&](calls::sdk::Config config) {
        config.port = server.getPort();
        calls::sdk::Client client(config);
        client.start();
        std::promise<std::int32_t> answer;
        client.login({"42", "token"}, [&](const calls::sdk::LoginResponse& response) { answer.set_value(response.apiError); });
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(kWait), std::future_status::ready);
        return future.get();
    };

    const rudiv::test_support::CertificateAuthority foreign("Foreign");
    const auto stranger = foreign.issueClient();
    calls::sdk::Config strangerConfig;
    strangerConfig.rootCertificate = generator->getRootCert();
    strangerConfig.certificate = stranger.certificate;
    strangerConfig.privateKey = stranger.privateKey;
    EXPECT_EQ(loginThrough(strangerConfig), calls::sdk::result::TransportError);

    calls::sdk::Config clientConfig;
    clientConfig.rootCertificate = generator->getRootCert();
    clientConfig.certificate = generator->getClientCert();
    clientConfig.privateKey = generator->getClientKey();
    EXPECT_EQ(loginThrough(clientConfig), calls::sdk::result::Success);
    EXPECT_EQ(loggedIn.get_future().get(), "42");
    server.stop();
}

class SwitchConfiguration final : public Calls::IConfiguration {
public:
    void setUseGrpcCertConfiguration(bool value) override { useCertificates = value; }
    bool getUseGrpcCertConfiguration() const override { return useCertificates; }
    void setDesktopCallBootstrapEnabled(bool) override {}
    bool getDesktopCallBootstrapEnabled() const override { return false; }

    std::atomic<bool> useCertificates{true};
};

TEST(CertGeneratorFactoryTest, AGeneratorLastsWhileTheSwitchKeepsItsValue)
{
    auto configuration = std::make_shared<SwitchConfiguration>();
    Calls::Native::RpcCertGeneratorFactory factory(configuration);
    const auto first = factory.getRpcCertGenerator();
    const auto again = factory.getRpcCertGenerator();
    EXPECT_EQ(first, again);
    EXPECT_EQ(first->getRootCert(), again->getRootCert());

    configuration->useCertificates = false;
    const auto off = factory.getRpcCertGenerator();
    for (const auto& item :
         {off->getRootCert(), off->getServerCert(), off->getServerKey(), off->getClientCert(), off->getClientKey()}) {
        EXPECT_FALSE(item.has_value());
    }
    configuration->useCertificates = true;
    const auto renewed = factory.getRpcCertGenerator();
    EXPECT_NE(renewed->getRootCert(), first->getRootCert());
    EXPECT_NE(renewed->getServerKey(), first->getServerKey());
    EXPECT_TRUE(first->getRootCert().has_value()) << "a generator handed out stays valid";
}

TEST(CertGeneratorFactoryTest, TheConfigurationIsRequired)
{
    EXPECT_THAT(checkMessage([] { Calls::Native::RpcCertGeneratorFactory factory(nullptr); }),
                HasSubstr("Not nullable pointer is null"));
}

} // namespace
} // namespace CallsTest

// Mutual TLS whenever there is material: only clients of the same authority get in.
#include "harness.h"

using namespace calls::sdk;

namespace rudiv::rpc::test {
namespace {

class SecurityTest : public LinkTest {
protected:
    void SetUp() override
    {
        makeServer();
        logins = listen<LoginRequestEvent>();
        m_server->start();
    }

    std::int32_t loginThrough(const Config& config)
    {
        const auto client = makeClient(config);
        return answerOf<LoginResponse>([&](auto sink) { return client->login({"42", "t"}, sink); }).apiError;
    }

    std::shared_ptr<Inbox<LoginRequestEvent>> logins;
};

TEST_F(SecurityTest, ClientOfTheSameAuthorityGetsIn)
{
    EXPECT_EQ(loginThrough(clientConfig()), result::Success);
    EXPECT_EQ(logins->size(), 1u);
}

TEST_F(SecurityTest, ClientsTheServiceCannotVerifyAreRefused)
{
    const test_support::CertificateAuthority foreign("Foreign");
    const test_support::Identity foreignClient = foreign.issueClient();
    struct Case {
        const char* name;
        Config config;
    };
    Config withoutCertificate = clientConfig();
    withoutCertificate.certificate.reset();
    withoutCertificate.privateKey.reset();
    Config foreignCertificate = foreign.clientConfig(foreignClient, m_server->getPort());
    // Trusts the right server but shows a certificate of another authority.
    foreignCertificate.rootCertificate = m_authority.rootPem();
    Config plain;
    plain.port = m_server->getPort();
    const std::vector<Case> cases = {
        {"no certificate", withoutCertificate},
        {"certificate of another authority", foreignCertificate},
        {"plain TCP", plain},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(loginThrough(item.config), result::TransportError);
    }
    EXPECT_EQ(logins->size(), 0u);
}

TEST_F(SecurityTest, ClientRefusesAServiceOfAnotherAuthority)
{
    const test_support::CertificateAuthority foreign("Foreign");
    Config config = foreign.clientConfig(foreign.issueClient(), m_server->getPort());
    EXPECT_EQ(loginThrough(config), result::TransportError);
    EXPECT_EQ(logins->size(), 0u);
}

TEST(PlainLinkTest, WithoutMaterialTheLinkIsPlainTcp)
{
    Server server(Config{});
    auto logins = Inbox<LoginRequestEvent>::make();
    server.subscribe(std::function<void(const LoginRequestEvent&)>(logins->sink()));
    server.start();
    Config config;
    config.port = server.getPort();
    Client client(config);
    client.start();

    const auto answer = answerOf<LoginResponse>([&](auto sink) { return client.login({"42", "t"}, sink); });

    EXPECT_EQ(answer.apiError, result::Success);
    EXPECT_EQ(logins->size(), 1u);
}

TEST(SecurityConfigTest, MaterialThatCannotBeUsedIsRefusedAtConstruction)
{
    const test_support::CertificateAuthority authority("Config");
    const test_support::Identity server = authority.issueServer();
    const test_support::Identity other = authority.issueServer();
    struct Case {
        const char* name;
        std::function<void(Config&)> spoil;
        bool server;
    };
    const std::vector<Case> cases = {
        {"certificate without its key", [](Config& c) { c.privateKey.reset(); }, true},
        {"key without its certificate", [](Config& c) { c.certificate.reset(); }, true},
        {"identity without a root", [](Config& c) { c.rootCertificate.reset(); }, true},
        {"server with a root alone", [](Config& c) { c.certificate.reset(), c.privateKey.reset(); }, true},
        {"root that is not PEM", [](Config& c) { c.rootCertificate = "not a certificate"; }, true},
        {"key of another certificate", [&](Config& c) { c.privateKey = other.privateKey; }, true},
        {"host that is not loopback", [](Config& c) { c.host = "0.0.0.0"; }, true},
        {"client key without its certificate", [](Config& c) { c.certificate.reset(); }, false},
        {"client host that is not loopback", [](Config& c) { c.host = "example.org"; }, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Config config = authority.serverConfig(server);
        config.port = item.server ? 0 : 1;
        item.spoil(config);
        if (item.server)
            EXPECT_THROW(Server{config}, std::runtime_error);
        else
            EXPECT_THROW(Client{config}, std::runtime_error);
    }
}

TEST(SecurityConfigTest, ExplicitPlaintextWinsOverMaterial)
{
    const test_support::CertificateAuthority authority("Config");
    Config config = authority.serverConfig(authority.issueServer());
    config.plaintext = true;
    Server server(config);
    server.subscribe(std::function<void(const LogoutRequestEvent&)>([](const auto&) {}));
    server.start();
    Config plain;
    plain.port = server.getPort();
    Client client(plain);
    client.start();

    EXPECT_EQ(answerOf<LogoutResponse>([&](auto sink) { return client.logout({"1"}, sink); }).apiError, result::Success);
}

} // namespace
} // namespace rudiv::rpc::test

// The service reports its port to the messenger's bootstrap server.
#include "harness.h"

using namespace calls::sdk;

namespace rudiv::rpc::test {
namespace {

class BootstrapTest : public ::testing::Test {
protected:
    BootstrapTest()
        : m_authority("Bootstrap")
        , m_server(m_authority.serverConfig(m_authority.issueServer()))
    {
    }

    std::unique_ptr<BootstrapClient> makeClient()
    {
        auto client = std::make_unique<BootstrapClient>(m_authority.clientConfig(m_authority.issueClient(), m_server.getPort()));
        client->start();
        return client;
    }

    DiscoverResponse discover(BootstrapClient& client, std::uint16_t port)
    {
        auto answers = Inbox<DiscoverResponse>::make();
        client.discover({port}, answers->sink());
        EXPECT_TRUE(answers->waitFor(1));
        return answers->size() ? answers->at(0) : DiscoverResponse{};
    }

    test_support::CertificateAuthority m_authority;
    BootstrapServer m_server;
};

TEST_F(BootstrapTest, ReportedPortReachesTheSubscriber)
{
    // The port is known before start: it goes on the service's command line first.
    ASSERT_NE(m_server.getPort(), 0);
    auto endpoints = Inbox<ServiceEndpointEvent>::make();
    m_server.subscribe(endpoints->sink());
    m_server.start();
    const auto client = makeClient();

    const DiscoverResponse response = discover(*client, 61415);

    EXPECT_TRUE(response.delivered);
    EXPECT_TRUE(response.accepted);
    EXPECT_FALSE(response.errorCode);
    ASSERT_TRUE(endpoints->waitFor(1));
    EXPECT_EQ(endpoints->at(0).port, 61415);
}

TEST_F(BootstrapTest, PortReportedEarlyIsKeptUntilSomeoneListens)
{
    const auto client = makeClient();
    const DiscoverResponse response = discover(*client, 51215);
    ASSERT_TRUE(response.accepted);

    auto endpoints = Inbox<ServiceEndpointEvent>::make();
    m_server.subscribe(endpoints->sink());
    EXPECT_EQ(endpoints->size(), 0u);
    m_server.start();

    ASSERT_TRUE(endpoints->waitFor(1));
    EXPECT_EQ(endpoints->at(0).port, 51215);
}

TEST_F(BootstrapTest, ResponsesSayWhatWentWrong)
{
    m_server.start();
    const auto client = makeClient();
    const DiscoverResponse noPort = discover(*client, 0);
    EXPECT_TRUE(noPort.delivered);
    EXPECT_FALSE(noPort.accepted);
    EXPECT_EQ(noPort.errorCode, result::InvalidRequest);

    const test_support::CertificateAuthority foreign("Foreign");
    BootstrapClient stranger(foreign.clientConfig(foreign.issueClient(), m_server.getPort()));
    stranger.start();
    const DiscoverResponse refused = discover(stranger, 61415);
    EXPECT_FALSE(refused.delivered);
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.errorCode, result::TransportError);

    BootstrapClient idle(m_authority.clientConfig(m_authority.issueClient(), m_server.getPort()));
    const DiscoverResponse notStarted = discover(idle, 61415);
    EXPECT_FALSE(notStarted.delivered);
    EXPECT_TRUE(notStarted.errorCode);
}

} // namespace
} // namespace rudiv::rpc::test

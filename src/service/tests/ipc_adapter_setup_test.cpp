// How the adapter makes its server from the TLS material, refuses an unauthenticated one, and reports
// its port through the bootstrap exchange.
#include "ipc_link_fixture.h"
#include "message_capture.h"
#include "rpc/bootstrap.h"
#include "utils/ipc_ssl.h"

using namespace calls::sdk;

namespace {

class IpcAdapterSetupTest : public IpcLinkTest {
public:
    QByteArray root() const { return QByteArray::fromStdString(m_authority.rootPem()); }
    QByteArray serverCertificate() const { return QByteArray::fromStdString(m_serverIdentity.certificate); }
    QByteArray serverKey() const { return QByteArray::fromStdString(m_serverIdentity.privateKey); }
    QByteArray clientCertificate() const { return QByteArray::fromStdString(m_clientIdentity.certificate); }
    QByteArray clientKey() const { return QByteArray::fromStdString(m_clientIdentity.privateKey); }
    calls::sdk::TlsMaterial material() const { return serverMaterial(); }

protected:
    // The messenger can talk to the adapter's server.
    bool serves()
    {
        startLink();
        const auto status = answerOf<StatusNotification>([&](auto sink) { return m_client->getStatus({}, sink); });
        return status.apiError == result::Success;
    }
};

struct RefusedMaterial {
    const char* name;
    std::function<calls::sdk::TlsMaterial(const IpcAdapterSetupTest&)> material;
    const char* reason;
};

class RefusedMaterialTest : public IpcAdapterSetupTest, public ::testing::WithParamInterface<RefusedMaterial> {};

// No server is made with half of its material: it could not tell the messenger from anyone else.
// A damaged block never gets this far: the controller refuses it when it decodes it.
TEST_P(RefusedMaterialTest, NoServerIsMade)
{
    MessageCapture messages;
    const calls::sdk::TlsMaterial material = GetParam().material(*this);
    EXPECT_THROW(IpcServerAdapterImpl(0, false, false, material), IpcServerCreationError);
    EXPECT_TRUE(messages.hasCritical(QString::fromLatin1(GetParam().reason)))
        << messages.all(QtCriticalMsg).join('\n').toStdString();
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("Failed to create the RPC server:")));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedMaterialTest,
                         ::testing::Values(RefusedMaterial{"nothing", [](const auto&) { return calls::sdk::TlsMaterial{}; },
                                                           "lacks the root certificate"},
                                           RefusedMaterial{"no_server_key",
                                                           [](const auto& t) {
                                                               auto material = t.material();
                                                               material.serverKey.reset();
                                                               return material;
                                                           },
                                                           "lacks the root certificate"},
                                           RefusedMaterial{"no_root",
                                                           [](const auto& t) {
                                                               auto material = t.material();
                                                               material.rootCertificate.reset();
                                                               return material;
                                                           },
                                                           "lacks the root certificate"},
                                           RefusedMaterial{"key_that_is_no_key",
                                                           [](const auto& t) {
                                                               auto material = t.material();
                                                               material.serverKey = "not a key";
                                                               return material;
                                                           },
                                                           "Failed to create the RPC server:"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IpcAdapterSetupTest, WithoutMaterialOrPlaintextRequestNoServerIsMade)
{
    MessageCapture messages;
    EXPECT_THROW(IpcServerAdapterImpl(0, false, false, std::nullopt), IpcServerCreationError);
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("Failed to create the RPC server: no TLS material")));
}

TEST_F(IpcAdapterSetupTest, PlaintextLinkLeavesTheMaterialUnused)
{
    m_adapter =
        std::make_unique<IpcServerAdapterImpl>(0, false, true, calls::sdk::TlsMaterial{.rootCertificate = "not a certificate"});
    m_adapter->start();
    calls::sdk::Config config;
    config.port = m_adapter->serverPort();
    config.plaintext = true;
    m_client = std::make_unique<calls::sdk::Client>(config);
    m_client->start();
    const auto status = answerOf<StatusNotification>([&](auto sink) { return m_client->getStatus({}, sink); });
    EXPECT_EQ(status.apiError, result::Success);
}

// The block decoded as the controller does, handed on as it was decoded.
TEST_F(IpcAdapterSetupTest, NegativeTagIsSkippedAndTheLastItemOfATagWins)
{
    MessageCapture messages;
    // The first server certificate is not one: only the second makes a working server.
    const QByteArray block = tlsBlock({{-1, "skipped"},
                                       {0, root()},
                                       {1, "not a certificate"},
                                       {1, serverCertificate()},
                                       {2, serverKey()},
                                       {3, clientCertificate()},
                                       {4, clientKey()}});
    const Utils::IpcSslMaterial processed = Utils::processIpcSslConfig(block);
    ASSERT_FALSE(processed.malformed);
    m_adapter = std::make_unique<IpcServerAdapterImpl>(0, false, false, processed.items);
    EXPECT_TRUE(serves());
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("processIpcSslConfig(): unexpected frame type")));
    for (const char* line :
         {"processIpcSslConfig(): got a root certificate", "processIpcSslConfig(): got a server's certificate",
          "processIpcSslConfig(): got a server's private key", "processIpcSslConfig(): got a client's certificate",
          "processIpcSslConfig(): got a client's private key"}) {
        EXPECT_TRUE(messages.has(QtInfoMsg, QString::fromLatin1(line))) << line;
    }
    // Not in bootstrap mode: the client's items are not used, and nothing is discovered.
    EXPECT_FALSE(messages.has(QtInfoMsg, QStringLiteral("DiscoverResponse:")));
}

TEST_F(IpcAdapterSetupTest, ClientOfAnotherAuthorityIsRefused)
{
    createAdapter();
    m_adapter->start();
    rudiv::test_support::CertificateAuthority stranger("Stranger");
    m_client = std::make_unique<calls::sdk::Client>(stranger.clientConfig(stranger.issueClient(), m_adapter->serverPort()));
    m_client->start();
    const auto status = answerOf<StatusNotification>([&](auto sink) { return m_client->getStatus({}, sink); });
    EXPECT_EQ(status.apiError, result::TransportError);
}

TEST_F(IpcAdapterSetupTest, BusyPortIsAFailureToCreateTheServer)
{
    createAdapter();
    MessageCapture messages;
    EXPECT_THROW(IpcServerAdapterImpl(m_adapter->serverPort(), false, false, serverMaterial()), IpcServerCreationError);
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("Failed to create the RPC server:")));
}

class IpcBootstrapTest : public IpcAdapterSetupTest {
protected:
    IpcBootstrapTest()
        : m_bootstrap(m_authority.serverConfig(m_authority.issueServer()))
    {
    }

    void SetUp() override
    {
        IpcAdapterSetupTest::SetUp();
        m_bootstrap.subscribe([this](const ServiceEndpointEvent& event) { m_endpoints->sink()(event); });
        m_bootstrap.start();
    }

    void TearDown() override
    {
        IpcAdapterSetupTest::TearDown();
        m_bootstrap.stop();
    }

    BootstrapServer m_bootstrap;
    std::shared_ptr<Inbox<ServiceEndpointEvent>> m_endpoints = makeInbox<ServiceEndpointEvent>();
};

TEST_F(IpcBootstrapTest, ServerOnAFreePortIsReportedToTheMessenger)
{
    MessageCapture messages;
    m_adapter = std::make_unique<IpcServerAdapterImpl>(m_bootstrap.getPort(), true, false,
                                                       m_authority.tlsMaterial(m_serverIdentity, &m_clientIdentity));
    m_adapter->start();

    ASSERT_TRUE(waitFor([&] { return m_endpoints->size() >= 1; }));
    EXPECT_NE(m_adapter->serverPort(), m_bootstrap.getPort());
    EXPECT_EQ(m_endpoints->at(0).port, m_adapter->serverPort());
    ASSERT_TRUE(waitFor([&] { return messages.has(QtInfoMsg, QStringLiteral("DiscoverResponse: \"accepted\"")); }));
    EXPECT_TRUE(messages.has(QtInfoMsg, QStringLiteral("DiscoverResponse: \"delivered\"")));
    EXPECT_FALSE(messages.has(QtInfoMsg, QStringLiteral("errorCode")));

    // The messenger reaches the service on the reported port.
    m_client = std::make_unique<calls::sdk::Client>(m_authority.clientConfig(m_clientIdentity, m_endpoints->at(0).port));
    m_client->start();
    EXPECT_EQ(answerOf<StatusNotification>([&](auto sink) { return m_client->getStatus({}, sink); }).apiError, result::Success);
}

TEST_F(IpcBootstrapTest, WithoutTheClientMaterialTheReportIsNotDelivered)
{
    MessageCapture messages;
    m_adapter = std::make_unique<IpcServerAdapterImpl>(m_bootstrap.getPort(), true, false, serverMaterial());
    m_adapter->start();

    ASSERT_TRUE(waitFor([&] { return messages.has(QtInfoMsg, QStringLiteral("DiscoverResponse: errorCode =")); }));
    EXPECT_TRUE(messages.has(QtInfoMsg, QStringLiteral("DiscoverResponse: \"NOT delivered\"")));
    EXPECT_EQ(m_endpoints->size(), 0u);
}

TEST(IpcLibraryLog, LevelsMapToTheServiceLogAndUnknownOnesAreDropped)
{
    MessageCapture messages;
    IpcServerAdapterImpl::writeLibraryLine(LogLevel::Critical, "broken");
    IpcServerAdapterImpl::writeLibraryLine(LogLevel::Warning, "odd");
    IpcServerAdapterImpl::writeLibraryLine(LogLevel::Info, "fine");
    IpcServerAdapterImpl::writeLibraryLine(LogLevel::Trace, "details");
    IpcServerAdapterImpl::writeLibraryLine(static_cast<LogLevel>(7), "nobody");

    EXPECT_EQ(messages.all(QtCriticalMsg), QStringList{"[ipc] broken"});
    EXPECT_EQ(messages.all(QtWarningMsg), QStringList{"[ipc] odd"});
    EXPECT_EQ(messages.all(QtInfoMsg), QStringList{"[ipc] fine"});
    EXPECT_EQ(messages.all(QtDebugMsg), QStringList{"[ipc] details"});
}

} // namespace

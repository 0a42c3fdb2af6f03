// The library's components against the real RPC library on 127.0.0.1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "fakes.h"
#include "link/bootstrap_server.h"
#include "link/rpc_client.h"
#include "platform/logger_records.h"
#include "rpc/server.h"
#include "tls_material.h"

namespace {

using namespace CallsTest;
using Calls::Native::BootstrapServer;

// Reports `port` through the bootstrap server on `bootstrapPort` as the service does.
calls::sdk::DiscoverResponse report(calls::sdk::Config config, std::uint16_t bootstrapPort, std::uint16_t port)
{
    config.port = bootstrapPort;
    calls::sdk::BootstrapClient client(config);
    client.start();
    std::promise<calls::sdk::DiscoverResponse> answer;
    client.discover({port}, [&](const calls::sdk::DiscoverResponse& response) { answer.set_value(response); });
    auto future = answer.get_future();
    EXPECT_EQ(future.wait_for(kWait), std::future_status::ready);
    auto response = future.get();
    client.stop();
    return response;
}

TEST(BootstrapServerLinkTest, ServiceReportsItsPortInPlainTcp)
{
    calls::sdk::Config config;
    config.port = 4444;
    auto server = std::make_shared<BootstrapServer>(config, std::chrono::duration_cast<std::chrono::milliseconds>(kWait));
    ASSERT_TRUE(server->start());
    const auto bootstrapPort = server->getBootstrapPort();
    EXPECT_NE(bootstrapPort, 4444);
    std::thread service([&] { report({}, bootstrapPort, 52000); });
    EXPECT_EQ(server->waitForRpcPort(), std::optional<std::uint16_t>(52000));
    service.join();
}

TEST(BootstrapServerLinkTest, ServiceWithTheClientMaterialReportsOverMutualTls)
{
    rudiv::test_support::CertificateAuthority authority("bootstrap");
    AuthorityGenerator material(authority);
    calls::sdk::Config config;
    config.rootCertificate = material.getRootCert();
    config.certificate = material.getServerCert();
    config.privateKey = material.getServerKey();
    auto server = std::make_shared<BootstrapServer>(config, std::chrono::duration_cast<std::chrono::milliseconds>(kWait));
    ASSERT_TRUE(server->start());
    calls::sdk::Config service;
    service.rootCertificate = material.getRootCert();
    service.certificate = material.getClientCert();
    service.privateKey = material.getClientKey();
    std::thread reporter([&] { EXPECT_TRUE(report(service, server->getBootstrapPort(), 52001).accepted); });
    EXPECT_EQ(server->waitForRpcPort(), std::optional<std::uint16_t>(52001));
    reporter.join();
}

TEST(BootstrapServerLinkTest, SilentServiceTimesOutWithItsRecord)
{
    Logger::ScopedRecordCapture capture;
    auto server = std::make_shared<BootstrapServer>(calls::sdk::Config{}, std::chrono::milliseconds(50));
    ASSERT_TRUE(server->start());
    EXPECT_EQ(server->waitForRpcPort(), std::nullopt);
    const auto records = capture.withCategory("BootstrapServer");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Timed out waiting for ServiceEndpointEvent from SDK");
}

// The client factory gives the library client the generator's client material: it reaches a
// server of the same authority, and a client without material does not.
TEST(GrpcClientFactoryLinkTest, ClientMaterialReachesAMutualTlsServer)
{
    rudiv::test_support::CertificateAuthority authority("client");
    auto material = std::make_shared<AuthorityGenerator>(authority);
    calls::sdk::Config serverConfig;
    serverConfig.rootCertificate = material->getRootCert();
    serverConfig.certificate = material->getServerCert();
    serverConfig.privateKey = material->getServerKey();
    calls::sdk::Server server(serverConfig);
    server.setHealthy(true);
    server.start();

    const auto askStatus = [&](std::shared_ptr<Calls::IRpcSSLCertGenerator> generator) {
        Calls::Native::GrpcClientFactory factory(std::make_shared<FixedGeneratorFactory>(std::move(generator)));
        auto client = factory.create(server.getPort());
        client->start();
        std::promise<std::int32_t> answer;
        client->getStatus({}, [&](const calls::sdk::StatusNotification& status) { answer.set_value(status.apiError); });
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(kWait), std::future_status::ready);
        const auto result = future.get();
        client->stop();
        return result;
    };
    EXPECT_EQ(askStatus(material), calls::sdk::result::Success);
    EXPECT_EQ(askStatus(std::make_shared<Calls::Native::RpcEmptySSLCertGenerator>()), calls::sdk::result::TransportError);
    server.stop();
}

TEST(GrpcClientFactoryLinkTest, RefusesAnEmptyGeneratorFactory)
{
    EXPECT_THROW(Calls::Native::GrpcClientFactory(nullptr), Utilities::CheckException);
}

} // namespace

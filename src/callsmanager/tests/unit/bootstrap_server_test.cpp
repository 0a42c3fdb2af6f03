#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes.h"
#include "link/bootstrap_server.h"
#include "platform/logger_records.h"

namespace {

using namespace CallsTest;
using Calls::Native::BootstrapServer;

// The RPC library's listener, with reports sent by the test.
class FakeSdkServer final : public Calls::Native::ISdkBootstrapServer {
public:
    FakeSdkServer(Journal& journal, std::string name, std::function<void(FakeSdkServer&)> onStart)
        : m_journal(journal)
        , m_name(std::move(name))
        , m_onStart(std::move(onStart))
    {
    }
    ~FakeSdkServer() override { m_journal.add(m_name + ".destroyed"); }
    void start() override
    {
        m_journal.add(m_name + ".start");
        if (m_onStart) {
            m_onStart(*this);
        }
    }
    void stop() override { m_journal.add(m_name + ".stop"); }
    std::uint16_t getPort() const override { return 7000; }
    void subscribe(std::function<void(const calls::sdk::ServiceEndpointEvent&)> callback) override
    {
        m_journal.add(m_name + ".subscribe");
        m_callback = std::move(callback);
    }
    void report(std::uint16_t port) { m_callback(calls::sdk::ServiceEndpointEvent{port}); }

private:
    Journal& m_journal;
    std::string m_name;
    std::function<void(FakeSdkServer&)> m_onStart;
    std::function<void(const calls::sdk::ServiceEndpointEvent&)> m_callback;
};

class FakeSdkFactory final : public Calls::Native::ISdkBootstrapServerFactory {
public:
    FakeSdkFactory(Journal& journal, std::function<void(FakeSdkServer&)> onStart = {})
        : m_journal(journal)
        , m_onStart(std::move(onStart))
    {
    }
    std::unique_ptr<Calls::Native::ISdkBootstrapServer> create(const calls::sdk::Config& config) override
    {
        if (fail) {
            throw std::runtime_error("no listener");
        }
        ports.push_back(config.port);
        auto server = std::make_unique<FakeSdkServer>(m_journal, "server" + std::to_string(ports.size()), m_onStart);
        last = server.get();
        return server;
    }

    bool fail = false;
    std::vector<std::uint16_t> ports;
    FakeSdkServer* last = nullptr;

private:
    Journal& m_journal;
    std::function<void(FakeSdkServer&)> m_onStart;
};

std::shared_ptr<BootstrapServer> makeServer(std::unique_ptr<FakeSdkFactory> factory, std::chrono::milliseconds timeout = 50ms)
{
    calls::sdk::Config config;
    config.port = 1234;
    return std::make_shared<BootstrapServer>(std::move(factory), config, timeout, Utilities::CreateEvent());
}

TEST(BootstrapServerTest, ListenerTakesNoFixedPortAndReportsItsOwn)
{
    Journal journal;
    auto factory = std::make_unique<FakeSdkFactory>(journal);
    auto* seen = factory.get();
    auto server = makeServer(std::move(factory));
    EXPECT_THROW(server->getBootstrapPort(), Utilities::CheckException);
    EXPECT_THROW(server->waitForRpcPort(), Utilities::CheckException);
    ASSERT_TRUE(server->start());
    EXPECT_EQ(seen->ports, std::vector<std::uint16_t>{0});
    EXPECT_EQ(server->getBootstrapPort(), 7000);
}

TEST(BootstrapServerTest, PortReportedWhenTheListenerStartsIsNotLost)
{
    Logger::ScopedRecordCapture capture;
    Journal journal;
    auto server = makeServer(std::make_unique<FakeSdkFactory>(journal, [](FakeSdkServer& sdk) { sdk.report(52000); }));
    ASSERT_TRUE(server->start());
    EXPECT_EQ(server->waitForRpcPort(), std::optional<std::uint16_t>(52000));
    EXPECT_THAT(journal.entries(), testing::ElementsAre("server1.subscribe", "server1.start"));
    const auto records = capture.withCategory("BootstrapServer");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "SDK reported RPC port via bootstrap: 52000");
}

TEST(BootstrapServerTest, TheLaterOfTwoReportsWins)
{
    Journal journal;
    auto server = makeServer(std::make_unique<FakeSdkFactory>(journal, [](FakeSdkServer& sdk) {
        sdk.report(52000);
        sdk.report(52001);
    }));
    ASSERT_TRUE(server->start());
    EXPECT_EQ(server->waitForRpcPort(), std::optional<std::uint16_t>(52001));
}

TEST(BootstrapServerTest, LateReportFindsTheWaitGoneAndStoresNothing)
{
    Logger::ScopedRecordCapture capture;
    Journal journal;
    auto factory = std::make_unique<FakeSdkFactory>(journal);
    auto* seen = factory.get();
    auto server = makeServer(std::move(factory), 1ms);
    ASSERT_TRUE(server->start());
    EXPECT_EQ(server->waitForRpcPort(), std::nullopt);
    capture.clear();
    seen->last->report(52002);
    EXPECT_TRUE(capture.withCategory("BootstrapServer").empty());
}

TEST(BootstrapServerTest, FailuresToCreateOrStartTheListenerAreLoggedResults)
{
    Logger::ScopedRecordCapture capture;
    Journal journal;
    auto factory = std::make_unique<FakeSdkFactory>(journal);
    factory->fail = true;
    auto server = makeServer(std::move(factory));
    EXPECT_FALSE(server->start());
    EXPECT_THROW(server->waitForRpcPort(), Utilities::CheckException);
    ASSERT_EQ(capture.withCategory("BootstrapServer").size(), 1u);
    EXPECT_EQ(capture.withCategory("BootstrapServer")[0].message, "Failed to create bootstrap server!");

    capture.clear();
    auto throwing =
        makeServer(std::make_unique<FakeSdkFactory>(journal, [](FakeSdkServer&) { throw std::runtime_error("port taken"); }));
    ASSERT_TRUE(throwing->start());
    EXPECT_EQ(throwing->waitForRpcPort(), std::nullopt);
    ASSERT_EQ(capture.withCategory("BootstrapServer").size(), 1u);
    EXPECT_EQ(capture.withCategory("BootstrapServer")[0].message, "Failed to start bootstrap server!");
}

TEST(BootstrapServerTest, SecondStartReplacesTheListenerWithoutStoppingIt)
{
    Journal journal;
    {
        auto server = makeServer(std::make_unique<FakeSdkFactory>(journal));
        ASSERT_TRUE(server->start());
        ASSERT_TRUE(server->start());
    }
    EXPECT_THAT(journal.entries(), testing::ElementsAre("server1.destroyed", "server2.stop", "server2.destroyed"));
}

TEST(BootstrapServerTest, RefusesAMissingFactoryOrEvent)
{
    Journal journal;
    try {
        BootstrapServer(nullptr, {}, 1ms, nullptr);
        FAIL() << "accepted nothing";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "BootstrapServer: sdk factory is empty!");
    }
    try {
        BootstrapServer(std::make_unique<FakeSdkFactory>(journal), {}, 1ms, nullptr);
        FAIL() << "accepted no event";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "BootstrapServer: event is empty!");
    }
}

} // namespace

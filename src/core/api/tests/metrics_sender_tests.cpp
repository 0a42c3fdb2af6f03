#include "core/api/metrics_sender.h"
#include "rest_test_ground.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace {

using namespace calls;
using namespace calls::api::dozova;
using namespace rest_test_ground;

class MetricsSenderTest : public ::testing::Test {
protected:
    void SetUp() override { FakeAuthExecutor::reset(); }

    TestTrust m_trust;
};

} // namespace

TEST_F(MetricsSenderTest, NoopSenderLogsReportsAndAnswersWithTheLocalClock)
{
    DefaultLogCapture capture;
    MetricsSenderNoop sender;
    const auto before =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    auto time = sender.getServerTimeMs(nullptr, {});
    ASSERT_TRUE(time.is_ready());
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    const auto serverTime = time.get().serverTime;
    EXPECT_GE(serverTime, before.count());
    EXPECT_LE(serverTime, after.count());

    auto sent = sender.sendStatistics(nullptr, ExternalLogData{"desktop", "linux", {}}, {});
    ASSERT_TRUE(sent.is_ready());
    sent.get();
    const auto lines = capture.texts(spdlog::level::debug);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Noop metrics sender:\n{\n    \"application\": \"desktop\",\n    \"platform\": \"linux\""),
              std::string::npos);
}

TEST_F(MetricsSenderTest, HttpSenderSendsTheReportAsItWasAtTheCall)
{
    HttpsTestServer server(m_trust.localhost(),
                           byPath({{"/api/voviv/clientStats", json("")}, {"/api/system/getInfo", json(R"({"serverTime":5})")}}));
    const RestAuthConfig config = restAuth(server.port());
    const auto client = std::make_shared<HTTPClientImpl>(config.httpConfig, "d");
    client->runAsync();
    auto sender = std::make_unique<MetricsSenderHttp<FakeAuthExecutor>>(client);

    ClientStatsData data{"1.0", "2.0", "desktop", 3, {}};
    auto sent = sender->sendStatistics(nullptr, data, config.httpConfig);
    data.app_version = "changed";
    auto time = sender->getServerTimeMs(nullptr, config.httpConfig);
    sender.reset(); // the actions hold what they need
    ASSERT_EQ(FakeAuthExecutor::pending.size(), 2u);
    for (const auto& run : FakeAuthExecutor::pending) {
        run();
    }
    sent.get();
    EXPECT_EQ(time.get().serverTime, 5);
    EXPECT_EQ(FakeAuthExecutor::forcedNewKey, (std::vector<bool>{false, false}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].body.find("session_key=stored-session&data=%7B%22app_version%22%3A%221.0%22"), std::string::npos);

    FakeAuthExecutor::failure = "AuthExecutor: load AuthConfig failed";
    MetricsSenderHttp<FakeAuthExecutor> failing(client);
    auto refused = failing.sendStatistics(nullptr, ClientSupportedCodecsData{}, config.httpConfig);
    EXPECT_THROW(refused.get(), std::runtime_error);
    EXPECT_EQ(server.requests().size(), 2u);
    client->stopAsync();
    client->join();
}

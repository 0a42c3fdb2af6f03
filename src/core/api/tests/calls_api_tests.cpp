#include "core/api/calls_api.h"
#include "rest_test_ground.h"
#include "test_support/connect_proxy.h"

#include <gtest/gtest.h>

namespace {

using namespace calls;
using namespace calls::api::dozova;
using namespace rest_test_ground;
using rudiv::test_support::ConnectProxy;

// The neighbours of the REST API entry, as small as the tests need them.
struct FakeServices {
    using AuthExecutor = FakeAuthExecutor;
    using CallAuthManager = calls::CallAuthManager;
    struct FeatureConfig {
        std::uint64_t mask = 0x403F;
    };
    static std::uint64_t capabilities(const FeatureConfig& features) { return features.mask; }
    struct EncodedConversationParams {
        std::string text;
        std::int32_t size = 0;
    };
    static bool decode(const EncodedConversationParams& encoded, ConversationParams& params, std::string& token)
    {
        if (encoded.text == "invalid") {
            return false;
        }
        params.endpoint = std_utils::URL("wss://sig/ws?x=1");
        params.iceServers = {IceServer{std::nullopt, {"stun:s"}, std::nullopt}, IceServer{"pw", {"turn:t"}, "u"}};
        token = encoded.text == "no token" ? "" : "decoded-token";
        return true;
    }
};

using CallsAPI = CallsAPIImpl<FakeServices>;

class CallsAPITest : public ::testing::Test {
protected:
    CallsAPITest()
        : m_server(m_trust.localhost(),
                   byPath({{"/api/voviv/getConversationParams",
                            json(R"({"endpoint":"wss://sig/ws","client_type":"T","token":"tk",)" + kServers + "}")},
                           {"/api/voviv/hangupConversation", json("")},
                           {"/api/system/getInfo", json(R"({"serverTime":5})")}}))
    {
        FakeAuthExecutor::reset();
    }

    std::shared_ptr<CallsAPI> makeApi(bool metricsEnabled = true, std::optional<std::string> proxyHost = std::nullopt,
                                      std::optional<std::uint16_t> proxyPort = std::nullopt)
    {
        auto httpConfig = restAuth(m_server.port()).httpConfig;
        httpConfig.targetPort = m_server.port(); // the tunnel's target when a proxy is in force
        auto api = std::make_shared<CallsAPI>(httpConfig, "device", metricsEnabled, std::move(proxyHost), proxyPort);
        api->runAsync();
        return api;
    }

    TestTrust m_trust;
    HttpsTestServer m_server;
};

} // namespace

TEST_F(CallsAPITest, TheProxyInForceWhenARequestStartsCarriesIt)
{
    const auto api = makeApi(true, "proxy.example", std::nullopt);
    EXPECT_FALSE(api->getProxy()); // a host without a port is no proxy
    ConnectProxy proxy;
    api->setProxy("127.0.0.1", proxy.port());
    EXPECT_EQ(api->getProxy(), (ApiProxy{"127.0.0.1", proxy.port()}));
    auto viaProxy = api->handleIncomingCall(nullptr, "c", "e", std::nullopt);
    api->resetProxy();
    EXPECT_FALSE(api->getProxy());
    auto direct = api->handleIncomingCall(nullptr, "c", "e", std::nullopt);
    FakeAuthExecutor::runPending();
    EXPECT_EQ(viaProxy.get().conversationId, "c");
    EXPECT_EQ(direct.get().conversationId, "c");
    ASSERT_EQ(FakeAuthExecutor::configs.size(), 2u);
    EXPECT_EQ(FakeAuthExecutor::configs[0].proxyHost, "127.0.0.1");
    EXPECT_FALSE(FakeAuthExecutor::configs[1].proxyHost);
    EXPECT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(m_server.requests().size(), 2u);
}

TEST_F(CallsAPITest, IncomingCallsUseTheDeliveredParametersWhenTheyHoldAToken)
{
    const auto api = makeApi();
    auto delivered = api->handleIncomingCall(nullptr, "conv", "ext", FakeServices::EncodedConversationParams{"good", 10});
    auto asked = api->handleIncomingCall(nullptr, "conv", "ext", std::nullopt);
    auto tokenless = api->handleIncomingCall(nullptr, "conv", "ext", FakeServices::EncodedConversationParams{"no token", 10});
    FakeAuthExecutor::runPending();

    const auto params = delivered.get();
    EXPECT_EQ(params.endpoint.query(), "x=1&conversationId=conv&userId=-5&tgt=accept&entityType=USER&token=decoded-token");
    EXPECT_EQ(params.userId, -5);
    EXPECT_EQ(params.externalId, "ext");
    EXPECT_EQ(params.conversationId, "conv");
    EXPECT_EQ(asked.get().clientType, "T");
    EXPECT_EQ(tokenless.get().clientType, "T");
    EXPECT_EQ(m_server.requests().size(), 2u);
    EXPECT_EQ(FakeAuthExecutor::forcedNewKey, (std::vector<bool>{false, false, false}));
}

TEST_F(CallsAPITest, ConcurrentIncomingCallsTakeAFreshSessionKeyAndNoRequest)
{
    const auto api = makeApi();
    auto invalid =
        api->handleConcurrentIncomingCall(nullptr, "conv", "ext", FakeServices::EncodedConversationParams{"invalid", 1});
    auto valid = api->handleConcurrentIncomingCall(nullptr, "conv", "ext", FakeServices::EncodedConversationParams{"good", 1});
    FakeAuthExecutor::runPending();
    try {
        invalid.get();
        ADD_FAILURE() << "invalid parameters were accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "CallsAPIImpl: failed to handle a concurrent incoming call due to invalid conversation params");
    }
    const auto params = valid.get();
    EXPECT_EQ(params.endpoint.query(), "x=1");
    EXPECT_EQ(params.userId, -5);
    EXPECT_EQ(FakeAuthExecutor::forcedNewKey, (std::vector<bool>{true, true}));
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(CallsAPITest, DetachedHangUpStartsOneRequestAndReportsFollowTheMetricsSwitch)
{
    const auto api = makeApi();
    api->hangupIncomingCallDetached(nullptr, "conv", HangupIncomingReason::BUSY);
    ASSERT_EQ(FakeAuthExecutor::pending.size(), 1u);
    FakeAuthExecutor::runPending();
    ASSERT_TRUE(m_server.waitForRequests(1));
    EXPECT_NE(m_server.requests()[0].target.find("reason=BUSY"), std::string::npos);

    auto time = api->getServerTimeMs(nullptr);
    FakeAuthExecutor::runPending();
    EXPECT_EQ(time.get().serverTime, 5);

    FakeAuthExecutor::reset();
    const auto quiet = makeApi(false);
    auto local = quiet->getServerTimeMs(nullptr);
    EXPECT_TRUE(local.is_ready());
    EXPECT_TRUE(FakeAuthExecutor::forcedNewKey.empty());
}

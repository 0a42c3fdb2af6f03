#include "core/api/http_client.h"
#include "credential_redaction.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace calls;
using namespace calls::api::dozova;

TEST(UserAgentTest, PlatformTextFollowsTheOperatingSystemName)
{
    const struct {
        const char* os;
        const char* arch;
        const char* expected;
    } cases[] = {
        {"windows", "x86_64", "App/1.2 (Windows 10; x86_64) Boost.Beast/357"},
        {"WINDOWS", "x86_64", "App/1.2 (Windows 10; x86_64) Boost.Beast/357"},
        {"Linux", "x86_64", "App/1.2 (X11; Linux; Linux 10) Boost.Beast/357"},
        {"Haiku", "riscv", "App/1.2 (Haiku 10; riscv) Boost.Beast/357"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeUserAgent("App", "1.2", c.os, "10", c.arch), c.expected);
    }
    const HTTPClientBaseConfig config("App", "1.2", "linux", "6.1", "x86_64", "calls.example", std::nullopt, std::nullopt,
                                      std::nullopt, {true, false}, nullptr);
    EXPECT_EQ(config.userAgent, "App/1.2 (X11; linux; Linux 6.1) Boost.Beast/357");
    EXPECT_EQ(config.timeout, 120);
    EXPECT_EQ(toString(config.sslCertVerifyConfig), R"({"enabled":true,"verifyRevocation":false})");
}

TEST(ApiCallMetricTest, MethodsKeepTheTargetUpToItsQuery)
{
    ApiCallMetric metric;
    metric.addMethod("/api/system/getInfo?application_key=a&session_key=s");
    metric.addMethod("/api/voviv/clientStats");
    metric.setDnsDuration(1);
    metric.setConnectDuration(2);
    metric.setTlsDuration(4);
    metric.addRequestDuration(8);
    metric.addRequestDuration(16);
    metric.setCloseDuration(32);
    EXPECT_FALSE(metric.isProxyConnection());
    metric.setProxyDuration(64);
    EXPECT_TRUE(metric.isProxyConnection());
    EXPECT_EQ(metric.getMethods(), (std::vector<std::string>{"/api/system/getInfo", "/api/voviv/clientStats"}));
    EXPECT_EQ(metric.getTotalDuration(), 127);
}

TEST(CredentialRedactionTest, SecretValuesAreFilteredInFormsAndJson)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"GET /api/system/getInfo?application_key=AK&session_key=SK HTTP/1.1",
         "GET /api/system/getInfo?application_key=[filtered out]&session_key=[filtered out] HTTP/1.1"},
        {R"(session_data={"version":3,"client_version":1,"auth_token":"T\"x","device_id":"d"})",
         R"(session_data={"version":3,"client_version":1,"auth_token":"[filtered out]","device_id":"d"})"},
        {R"({"token":"abc","turn_server":{"urls":["turn:x"],"credential":"pw","username":"u"}})",
         R"({"token":"[filtered out]","turn_server":{"urls":["turn:x"],"credential":"[filtered out]","username":"u"}})"},
        {"joinLink=l&anonymToken=tok&peerId=1", "joinLink=l&anonymToken=[filtered out]&peerId=1"},
        {"tokens=5&mytoken=6", "tokens=5&mytoken=6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(api::redactCredentials(c.text), c.expected);
    }
}

TEST(ConversationValuesTest, AnonymousUserIdComesFromTheEndpoint)
{
    const struct {
        const char* endpoint;
        std::int64_t userId;
    } good[] = {
        {"wss://s/ws?userId=5&entityId=42&x=1", 42},
        {"wss://s/ws?userId=-5&x=1", -5},
        {"wss://s/ws?entityId=12ab&x", 12},
    };
    for (const auto& c : good) {
        EXPECT_EQ(userIdFromEndpoint(c.endpoint), c.userId) << c.endpoint;
    }
    for (const char* endpoint : {"wss://s/ws", "wss://s/ws?userId=5", "wss://s/ws?entityId=0&x"}) {
        EXPECT_THROW(userIdFromEndpoint(endpoint), std::runtime_error) << endpoint;
    }
    EXPECT_THROW(userIdFromEndpoint("wss://s/ws?entityId=&x"), std::invalid_argument);
    EXPECT_THROW(userIdFromEndpoint("wss://s/ws?entityId=99999999999999999999&x"), std::out_of_range);
}

TEST(ConversationValuesTest, SettingsKeysNameThePrefixAndTheExperiment)
{
    EXPECT_EQ(settingsKeys({"m", "", ""}), (std::vector<std::string>{"native.webrtc.linux"}));
    EXPECT_EQ(settingsKeys({"m", "exp1", ""}), (std::vector<std::string>{"native.webrtc.linux", "native.webrtc.exp1.linux"}));
    EXPECT_EQ(settingsKeys({"m", "", "p"}), (std::vector<std::string>{"p.webrtc.linux"}));
}

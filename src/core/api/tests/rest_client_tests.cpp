#include "core/api/http_client.h"
#include "test_support/connect_proxy.h"
#include "test_support/default_log_capture.h"
#include "test_support/https_server.h"
#include "test_support/pki.h"
#include "rest_test_ground.h"

#include <boost/beast/http/status.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace {

using namespace calls;
using namespace calls::api::dozova;
using rudiv::test_support::ConnectProxy;
using rudiv::test_support::HttpsAnswer;
using rudiv::test_support::HttpsRequest;
using rudiv::test_support::HttpsTestServer;
using rudiv::test_support::TestCertificate;
using namespace rest_test_ground;

class RestClientTest : public ::testing::Test {
protected:
    RestAuthConfig auth(std::uint16_t port) const { return restAuth(port); }

    std::shared_ptr<HTTPClientImpl> startClient(const RestAuthConfig& config)
    {
        auto client = std::make_shared<HTTPClientImpl>(config.httpConfig, "device-1");
        client->runAsync();
        m_clients.push_back(client);
        return client;
    }

    template <class T>
    static T await(boost::future<T>& future)
    {
        EXPECT_EQ(future.wait_for(boost::chrono::seconds(20)), boost::future_status::ready);
        return future.get();
    }

    // The text of the failure a future ends with.
    template <class T>
    static std::string failureOf(boost::future<T>& future)
    {
        if (future.wait_for(boost::chrono::seconds(20)) != boost::future_status::ready) {
            return "not ready";
        }
        try {
            future.get();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no failure";
    }

    void TearDown() override
    {
        for (const auto& client : m_clients) {
            client->stopAsync();
            client->join();
        }
    }

    TestTrust m_trust;
    std::vector<std::shared_ptr<HTTPClientImpl>> m_clients;
};

} // namespace

TEST_F(RestClientTest, EveryOperationSendsItsFormAndDecodesItsAnswer)
{
    const std::string settingsDocument = R"({"common":{"max_packet_size":1200},"direct":{},"server":{}})";
    std::string settingsAnswer = R"({"settings.get.marker":"m2","native.webrtc.linux":")";
    for (const char c : settingsDocument) {
        settingsAnswer += c == '"' ? std::string("\\\"") : std::string(1, c);
    }
    settingsAnswer += R"(","native.webrtc.exp1.linux":"not a document"})";
    HttpsTestServer server(
        m_trust.localhost(),
        byPath({
            {"/api/auth/anonymLogin", json(R"({"session_key":"k","uid":"42"})")},
            {"/api/system/getInfo", json(R"({"serverTime":-5})")},
            {"/api/settings/get", json(settingsAnswer)},
            {"/api/voviv/startConversation",
             json(R"({"endpoint":"wss://sig/ws?a=1","id":"server-id","client_type":"T","token":"tk",)" + kServers + "}")},
            {"/api/voviv/joinConversationByLink",
             json(
                 R"({"endpoint":"wss://sig/ws?userId=7&entityId=42&z","id":"c9","client_type":"T","token":"tk","device_idx":3,)" +
                 kServers + "}")},
            {"/api/voviv/getConversationParams",
             json(R"({"endpoint":"wss://sig/ws?zz=1&aa=2&token=old","client_type":"T","token":"tk","device_idx":2,)" + kServers +
                  "}")},
            {"/api/voviv/hangupConversation", json("")},
            {"/api/voviv/getExternalIdsByDozovaIds", json(R"({"external_ids":{"5":"a"}})")},
            {"/api/voviv/removeHistoryRecords", json(R"({"success":true})")},
            {"/api/voviv/clientStats", json(R"({"result":true})")},
            {"/api/voviv/clientSupportedCodecs", json("")},
            {"/api/log/externalLog", json("")},
        }));
    const RestAuthConfig config = auth(server.port());
    const auto client = startClient(config);
    const std::string common = "application_key=APP-KEY&session_key=SESSION+KEY";

    const struct {
        const char* name;
        std::function<void()> call; // runs the operation and checks its result
        const char* method;
        std::string target;
        std::string body;
    } cases[] = {
        {"session key",
         [&] {
             auto future = client->requestSessionKey(config, 3);
             EXPECT_EQ(await(future), (AuthAnonymLoginResponse{"k", "42"}));
         },
         "GET",
         "/api/auth/"
         "anonymLogin?application_key=APP-KEY&session_data=%7B%22version%22%3A3%2C%22client_version%22%3A1%2C%22auth_token%22%3A%"
         "22AUTH-TOKEN%22%2C%22device_id%22%3A%22device-1%22%7D",
         ""},
        {"session key without token",
         [&] {
             auto future = client->requestSessionKey(config, 2);
             await(future);
         },
         "GET",
         "/api/auth/"
         "anonymLogin?application_key=APP-KEY&session_data=%7B%22version%22%3A2%2C%22client_version%22%3A1%2C%22device_id%22%3A%"
         "22device-1%22%7D",
         ""},
        {"anonymous session key",
         [&] {
             auto future = client->requestAnonymSessionKey(config);
             EXPECT_EQ(await(future), "k");
         },
         "GET",
         "/api/auth/anonymLogin?application_key=APP-KEY&session_data=%7B%22version%22%3A1%2C%22device_id%22%3A%22device-1%22%7D",
         ""},
        {"server time",
         [&] {
             auto future = client->getServerTimeMs(config);
             EXPECT_EQ(await(future).serverTime, -5);
         },
         "GET", "/api/system/getInfo?" + common, ""},
        {"settings",
         [&] {
             auto future = client->getSdkConfigSet(config, SettingsQuery{"m1", "exp1", ""});
             const auto set = await(future);
             ASSERT_TRUE(set.base);
             EXPECT_EQ(set.base->marker, "m2");
             EXPECT_EQ(set.base->common.max_packet_size, 1200);
             EXPECT_FALSE(set.experimental);
         },
         "GET", "/api/settings/get?" + common + "&version=1.2.3&keys=native.webrtc.linux%2Cnative.webrtc.exp1.linux&marker=m1",
         ""},
        {"start",
         [&] {
             auto future =
                 client->startAsExternal(config, "ext", true, false, true, std::nullopt, std::vector<std::string>{"a", "b"});
             const auto params = await(future);
             const auto sent = server.requests().back().target;
             const auto id = sent.substr(sent.find("conversationId=") + 15, 36);
             EXPECT_EQ(params.conversationId, id);
             EXPECT_EQ(id[14], '4');
             EXPECT_EQ(params.isConcurrent, false);
             EXPECT_FALSE(params.p2pForbidden);
             EXPECT_EQ(params.externalId, "ext");
             EXPECT_EQ(params.endpoint.text(), "wss://sig/ws?a=1");
             ASSERT_EQ(params.iceServers.size(), 2u);
             EXPECT_EQ(params.iceServers[1].credential, "pw");
         },
         "GET", "", ""},
        {"join",
         [&] {
             auto future = client->joinAsExternal("https://link/1", config, "ext", 0x403B, false);
             const auto params = await(future);
             EXPECT_EQ(params.conversationId, "c9");
             EXPECT_EQ(params.userId, 0);
             EXPECT_EQ(params.deviceIdx, 3);
             EXPECT_EQ(params.joinLink, "https://link/1");
         },
         "GET",
         "/api/voviv/joinConversationByLink?" + common +
             "&joinLink=https%3A%2F%2Flink%2F1&isVideo=false&protocolVersion=6&capabilities=403B",
         ""},
        {"anonymous join",
         [&] {
             auto future = client->joinAsExternalAnon("l", config, "ext", 0x7C57F, true);
             EXPECT_EQ(await(future).userId, 42);
         },
         "GET",
         "/api/voviv/joinConversationByLink?" + common +
             "&joinLink=l&isVideo=true&anonymToken=AUTH-TOKEN&protocolVersion=6&capabilities=7C57F",
         ""},
        {"conversation parameters",
         [&] {
             auto future = client->getConversationParams("conv 1", config, "ext");
             const auto params = await(future);
             EXPECT_EQ(params.userId, -5);
             EXPECT_EQ(params.conversationId, "conv 1");
             EXPECT_EQ(params.endpoint.query(),
                       "aa=2&conversationId=conv+1&deviceIdx=2&entityType=USER&tgt=accept&token=tk&userId=-5&zz=1");
         },
         "GET", "/api/voviv/getConversationParams?" + common + "&conversationId=conv+1", ""},
        {"hang-up",
         [&] {
             auto future = client->hangupIncomingCall(config, "c", HangupIncomingReason::REJECTED);
             await(future);
         },
         "GET", "/api/voviv/hangupConversation?" + common + "&conversationId=c&reason=REJECTED", ""},
        {"external ids",
         [&] {
             auto future = client->getExternalIDs(config, {5, -7, 12});
             EXPECT_EQ(await(future).external_ids, (TextMap{{"5", "a"}}));
         },
         "POST", "/api/voviv/getExternalIdsByDozovaIds", common + "&uids=5%2C-7%2C12"},
        {"history",
         [&] {
             auto future = client->removeCallHistoryRecords(config, {1, 2});
             EXPECT_TRUE(await(future).success);
         },
         "GET", "/api/voviv/removeHistoryRecords?" + common + "&recordIds=1%2C2", ""},
        {"client statistics",
         [&] {
             auto future = client->sendStatistics(config, ClientStatsData{"1", "2", "desktop", 3, {}});
             await(future);
         },
         "POST", "/api/voviv/clientStats",
         common +
             "&data=%7B%22app_version%22%3A%221%22%2C%22sdk_version%22%3A%222%22%2C%22sdk_type%22%3A%22desktop%22%2C%22version%"
             "22%3A3%"
             "2C%22items%22%3A%5B%5D%7D"},
        {"codecs",
         [&] {
             auto future = client->sendStatistics(config, ClientSupportedCodecsData{});
             await(future);
         },
         "POST", "/api/voviv/clientSupportedCodecs", common + "&data=%7B%22codecs%22%3A%5B%5D%7D"},
        {"external log",
         [&] {
             auto future = client->sendStatistics(config, ExternalLogData{"desktop", "linux", {}});
             await(future);
         },
         "POST", "/api/log/externalLog",
         common +
             "&collector=dozova.desktop.apps.video&data=%7B%22application%22%3A%22desktop%22%2C%22platform%22%3A%22linux%22%2C%"
             "22items%"
             "22%3A%5B%5D%7D"},
    };
    for (const auto& c : cases) {
        const std::size_t before = server.requests().size();
        c.call();
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1) << c.name;
        const HttpsRequest& sent = requests.back();
        EXPECT_EQ(sent.method, c.method) << c.name;
        if (!c.target.empty()) {
            EXPECT_EQ(sent.target, c.target) << c.name;
        }
        EXPECT_EQ(sent.body, c.body) << c.name;
        EXPECT_EQ(sent.header("Host"), "localhost") << c.name;
        EXPECT_EQ(sent.header("User-Agent"), "RestTest/1.2.3 (X11; linux; Linux 6.1) Boost.Beast/357") << c.name;
        EXPECT_EQ(sent.serverName, "localhost") << c.name;
        if (sent.method == "POST") {
            EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded") << c.name;
            EXPECT_EQ(sent.header("Content-Length"), std::to_string(c.body.size())) << c.name;
            EXPECT_EQ(sent.headers.at(0).first, "Host") << c.name;
        } else {
            EXPECT_FALSE(sent.header("Content-Type")) << c.name;
            EXPECT_EQ(sent.headers.at(0).first, "User-Agent") << c.name;
        }
    }
    // Start: every optional the operation sets is sent, in record order.
    const auto start = server.requests().at(5).target;
    EXPECT_EQ(start.rfind("/api/voviv/startConversation?" + common + "&conversationId=", 0), 0u);
    EXPECT_NE(start.find("&isVideo=true&externalIds=a%2Cb&protocolVersion=6&createJoinLink=false&onlyAdminCanShareMovie=true"),
              std::string::npos);
}

TEST_F(RestClientTest, ErrorAnswersReachTheCallerAsTheirFailures)
{
    HttpsTestServer server(m_trust.localhost(), byPath({}));
    const RestAuthConfig config = auth(server.port());
    const auto client = startClient(config);
    const std::string huge(HTTPClientBase::kResponseBodyLimit + 1, ' ');
    const struct {
        const char* name;
        HttpsAnswer answer;
        std::string failure; // empty: any failure
    } cases[] = {
        {"unavailable",
         [] {
             auto answer = json(R"({"serverTime":1})", 503);
             answer.reason = "Service Unavailable";
             return answer;
         }(),
         "HTTP 503 Service Unavailable"},
        {"not found with an error body", json(R"({"error_code":1,"error_msg":"m"})", 404), "HTTP 404 Not Found"},
        {"api error", json(R"({"error_code":102,"error_msg":"session expired"})"), "HTTP 102 session expired"},
        {"api error without code", json(R"({"error_msg":"x"})"), "JSON Parsing failed - provided NVP (error_code) not found"},
        {"empty body", json(""), ""},
        {"not json", json("done"), ""},
        {"missing member", json(R"({"time":1})"), "JSON Parsing failed - provided NVP (serverTime) not found"},
        {"deeply nested", json(std::string(100000, '[') + std::string(100000, ']')),
         "JSON Parsing failed - provided NVP (serverTime) not found"},
        {"too large", json(huge), ""},
    };
    for (const auto& c : cases) {
        server.setHandler([answer = c.answer](const HttpsRequest&) { return answer; });
        auto future = client->getServerTimeMs(config);
        const std::string failure = failureOf(future);
        EXPECT_NE(failure, "no failure") << c.name;
        EXPECT_NE(failure, "not ready") << c.name;
        if (!c.failure.empty()) {
            EXPECT_EQ(failure, c.failure) << c.name;
        }
    }
    // A document nested as deep as the JSON layer reads is decoded on the coroutine's own stack.
    server.setHandler([](const HttpsRequest&) {
        return json(R"({"serverTime":9,"x":)" + std::string(250, '[') + std::string(250, ']') + "}");
    });
    auto deep = client->getServerTimeMs(config);
    EXPECT_EQ(await(deep).serverTime, 9);
}

TEST_F(RestClientTest, UnknownAuthorityAndWrongHostAreRefusedAtTheHandshake)
{
    for (const auto& makeContext :
         {std::function([this] { return m_trust.untrusted(); }), std::function([this] { return m_trust.otherHost(); })}) {
        HttpsTestServer server(makeContext(), byPath({{"/api/system/getInfo", json(R"({"serverTime":1})")}}));
        const RestAuthConfig config = auth(server.port());
        const auto client = startClient(config);
        auto future = client->getServerTimeMs(config);
        EXPECT_EQ(failureOf(future).rfind("TLS handshake failed: ", 0), 0u);
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST_F(RestClientTest, AProxyTunnelCarriesTheRequestAndARefusalFailsBeforeAnyRequest)
{
    HttpsTestServer server(m_trust.localhost(), byPath({{"/api/system/getInfo", json(R"({"serverTime":77})")}}));
    ConnectProxy proxy;
    RestAuthConfig config = auth(proxy.port());
    config.httpConfig.proxyHost = "127.0.0.1";
    config.httpConfig.targetPort = server.port();
    const auto client = startClient(config);
    auto future = client->getServerTimeMs(config);
    EXPECT_EQ(await(future).serverTime, 77);
    const auto heads = proxy.requests();
    ASSERT_EQ(heads.size(), 1u);
    const std::string target = "localhost:" + std::to_string(server.port());
    EXPECT_EQ(heads[0],
              "CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
                  "\r\nProxy-Connection: keep-alive\r\nConnection: keep-alive\r\n\r\n");

    std::vector<ApiCallMetric> metrics;
    auto collected = client->processMetricsAsync([&](const ApiCallMetric& metric) { metrics.push_back(metric); });
    EXPECT_TRUE(await(collected));
    ASSERT_EQ(metrics.size(), 2u);
    EXPECT_FALSE(metrics[0].isProxyConnection());
    EXPECT_TRUE(metrics[1].isProxyConnection());

    for (auto behaviour : {ConnectProxy::Behaviour::Refuse, ConnectProxy::Behaviour::Hangup}) {
        ConnectProxy refusing(behaviour);
        RestAuthConfig refused = config;
        refused.httpConfig.connectPort = refusing.port();
        auto failing = client->getServerTimeMs(refused);
        EXPECT_EQ(failureOf(failing).rfind("Proxy connect failed: ", 0), 0u);
        EXPECT_EQ(refusing.requests().size(), 1u);
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(RestClientTest, RequestsQueuedBehindASlowOneKeepTheirOrder)
{
    std::promise<void> releaseFirst;
    const std::shared_future<void> release = releaseFirst.get_future().share();
    boost::shared_future<SystemGetInfoResponse> first;
    boost::shared_future<SystemGetInfoResponse> second;
    std::vector<std::string> readyWhenServed;
    std::mutex mutex;
    HttpsTestServer server(m_trust.localhost(), [&](const HttpsRequest& request) {
        const std::lock_guard lock(mutex);
        const auto n = request.target.substr(request.target.find("session_key=") + 12);
        readyWhenServed.push_back(n + ":" + (first.is_ready() ? "1" : "") + (second.is_ready() ? "2" : ""));
        auto answer = json(R"({"serverTime":)" + n + "}");
        if (n == "1") {
            answer.release = release;
        }
        return answer;
    });
    RestAuthConfig config = auth(server.port());
    const auto client = startClient(config);
    const auto withKey = [&](const char* key) {
        RestAuthConfig keyed = config;
        keyed.sessionKey = key;
        return keyed;
    };
    {
        const std::lock_guard lock(mutex);
        first = client->getServerTimeMs(withKey("1")).share();
        second = client->getServerTimeMs(withKey("2")).share();
    }
    auto third = client->getServerTimeMs(withKey("3"));
    // Queued requests still run after the client is told to stop.
    client->stopAsync();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.acceptedCount(), 1);
    releaseFirst.set_value();
    EXPECT_EQ(await(third).serverTime, 3);
    EXPECT_EQ(first.get().serverTime, 1);
    EXPECT_EQ(second.get().serverTime, 2);
    EXPECT_EQ(readyWhenServed, (std::vector<std::string>{"1:", "2:1", "3:12"}));
}

TEST_F(RestClientTest, EveryCallLeavesARequestRecordAndASequenceRecord)
{
    HttpsTestServer server(
        m_trust.localhost(),
        byPath({{"/api/system/getInfo", json(R"({"serverTime":1})")}, {"/api/voviv/removeHistoryRecords", json(R"({})")}}));
    const RestAuthConfig config = auth(server.port());
    const auto client = startClient(config);
    auto time = client->getServerTimeMs(config);
    await(time);
    auto history = client->removeCallHistoryRecords(config, {});
    EXPECT_EQ(failureOf(history), "JSON Parsing failed - provided NVP (success) not found");

    std::vector<ApiCallMetric> metrics;
    auto collected = client->processMetricsAsync([&](const ApiCallMetric& metric) { metrics.push_back(metric); });
    EXPECT_TRUE(await(collected));
    // The failed decoding leaves the request record only.
    ASSERT_EQ(metrics.size(), 3u);
    EXPECT_EQ(metrics[0].getMethods(), (std::vector<std::string>{"/api/system/getInfo"}));
    EXPECT_EQ(metrics[1].getMethods(), (std::vector<std::string>{"/api/system/getInfo"}));
    EXPECT_EQ(metrics[1].getRequestDuration(), metrics[0].getRequestDuration());
    EXPECT_EQ(metrics[2].getMethods(), (std::vector<std::string>{"/api/voviv/removeHistoryRecords"}));
    auto empty = client->processMetricsAsync([&](const ApiCallMetric&) { ADD_FAILURE() << "no records left"; });
    EXPECT_TRUE(await(empty));
    // A failing callback keeps every record for the next collection.
    time = client->getServerTimeMs(config);
    await(time);
    auto throwing = client->processMetricsAsync(nullptr);
    EXPECT_EQ(failureOf(throwing), "bad_function_call");
    metrics.clear();
    auto again = client->processMetricsAsync([&](const ApiCallMetric& metric) { metrics.push_back(metric); });
    EXPECT_TRUE(await(again));
    EXPECT_EQ(metrics.size(), 2u);
}

TEST_F(RestClientTest, ExternalIdsAreRetriedUntilAnAnswerArrives)
{
    int calls = 0;
    HttpsTestServer server(m_trust.localhost(), [&](const HttpsRequest&) {
        return ++calls == 1 ? json("", 500) : json(R"({"external_ids":{"5":"a"}})");
    });
    const RestAuthConfig config = auth(server.port());
    const auto client = startClient(config);
    auto future = client->getExternalIDs(config, {5});
    EXPECT_EQ(await(future).external_ids.at("5"), "a");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, requests[1].body);
}

TEST_F(RestClientTest, CredentialsNeverReachTheLog)
{
    HttpsTestServer server(
        m_trust.localhost(),
        byPath(
            {{"/api/auth/anonymLogin", json(R"({"session_key":"NEW-SESSION-KEY","uid":"42"})")},
             {"/api/voviv/startConversation",
              json(R"({"endpoint":"wss://sig/ws","id":"i","client_type":"T","token":"CONVERSATION-TOKEN",)" + kServers + "}")}}));
    const RestAuthConfig config = auth(server.port());
    const auto client = startClient(config);
    DefaultLogCapture capture;
    auto login = client->requestSessionKey(config, 3);
    await(login);
    auto start = client->startAsExternal(config, "e", false, false, false, std::nullopt, std::nullopt);
    await(start);
    std::string all;
    for (const auto& entry : capture.entries()) {
        all += entry.text + "\n";
    }
    EXPECT_NE(all.find("Sending HTTP request"), std::string::npos);
    EXPECT_NE(all.find("[filtered out]"), std::string::npos);
    for (const char* secret : {"APP-KEY", "SESSION", "AUTH-TOKEN", "NEW-SESSION-KEY", "CONVERSATION-TOKEN", "\"pw\""}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    }
}

TEST_F(RestClientTest, AServerClosingWithoutCloseNotifyHasStillAnswered)
{
    HttpsTestServer server(m_trust.localhost(), [](const HttpsRequest&) {
        auto answer = json(R"({"serverTime":3})");
        answer.truncate = true;
        return answer;
    });
    const RestAuthConfig config = auth(server.port());
    const auto client = startClient(config);
    client->runAsync(); // already running: nothing changes
    auto future = client->getServerTimeMs(config);
    EXPECT_EQ(await(future).serverTime, 3);
}

TEST_F(RestClientTest, AClientDestroyedWithQueuedRequestsBreaksTheirPromises)
{
    HttpsTestServer server(m_trust.localhost(), byPath({}));
    const RestAuthConfig config = auth(server.port());
    auto client = std::make_shared<HTTPClientImpl>(config.httpConfig, "d");
    auto future = client->getServerTimeMs(config);
    EXPECT_FALSE(future.is_ready());
    client.reset();
    EXPECT_THROW(future.get(), boost::broken_promise);
    EXPECT_EQ(server.acceptedCount(), 0);
}

TEST_F(RestClientTest, RawExchangesAreSentUnchangedAndLoggedUndecodedWhenNotPercentEncoded)
{
    HttpsTestServer server(m_trust.localhost(), [](const HttpsRequest&) { return json("tracked", 202); });
    const RestAuthConfig config = auth(server.port());
    HTTPClientBase base(config.httpConfig);
    base.runAsync();
    DefaultLogCapture capture;
    auto future = base.sendHttpsAsync(
        config.httpConfig, HTTPClientBase::makePostRequest(config.httpConfig, "/track", "load=100%", "text/plain"), std::nullopt);
    ASSERT_EQ(future.wait_for(boost::chrono::seconds(20)), boost::future_status::ready);
    const auto response = future.get();
    EXPECT_EQ(response.result_int(), 202u);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, "load=100%");
    bool warned = false;
    for (const auto& line : capture.texts(spdlog::level::warn)) {
        warned = warned || line.find("Decode URL") != std::string::npos;
    }
    EXPECT_TRUE(warned);

    // A port nobody listens on: one attempt, then the failure.
    RestAuthConfig closed = config;
    {
        HttpsTestServer gone(m_trust.localhost(), byPath({}));
        closed.httpConfig.connectPort = gone.port();
    }
    auto refused = base.sendHttpsAsync(closed.httpConfig, HTTPClientBase::makeGetRequest(closed.httpConfig, "/"), 0);
    EXPECT_EQ(failureOf(refused).rfind("TCP connection failed: ", 0), 0u);
    base.stopAsync();
    base.join();
}

TEST_F(RestClientTest, AServerThatNeverHandshakesFailsTheCall)
{
    HttpsTestServer server(m_trust.localhost(), byPath({}), HttpsTestServer::Behaviour::SilentTcp);
    RestAuthConfig config = auth(server.port());
    config.httpConfig.timeout = 2;
    const auto client = startClient(config);
    auto future = client->getServerTimeMs(config);
    EXPECT_EQ(failureOf(future).rfind("TLS handshake ", 0), 0u);
}

TEST_F(RestClientTest, UncollectedMetricsKeepOnlyTheNewest)
{
    HTTPClientBase base(auth(1).httpConfig);
    base.runAsync();
    auto stored = base.launch([&](HTTPClientBase::YieldContext) {
        for (std::size_t i = 0; i < HTTPClientBase::kMetricsLimit + 5; ++i) {
            ApiCallMetric metric;
            metric.addMethod("/call/" + std::to_string(i));
            base.addMetric(std::move(metric));
        }
    });
    std::vector<std::string> methods;
    auto collected = base.processMetricsAsync([&](const ApiCallMetric& metric) { methods.push_back(metric.getMethods().at(0)); });
    stored.get();
    EXPECT_TRUE(await(collected));
    ASSERT_EQ(methods.size(), HTTPClientBase::kMetricsLimit);
    EXPECT_EQ(methods.front(), "/call/5");
    base.stopAsync();
    base.join();
}

TEST_F(RestClientTest, StoppingTheClientEndsARetryWithoutLimit)
{
    HttpsTestServer server(m_trust.localhost(), [](const HttpsRequest&) { return json("", 500); });
    const RestAuthConfig config = auth(server.port());
    const auto client = std::make_shared<HTTPClientImpl>(config.httpConfig, "d");
    client->runAsync();
    auto future = client->getExternalIDs(config, {5});
    ASSERT_TRUE(server.waitForRequests(1));
    client->stopAsync();
    client->join();
    EXPECT_EQ(failureOf(future), "HTTP 500 Internal Server Error");
}

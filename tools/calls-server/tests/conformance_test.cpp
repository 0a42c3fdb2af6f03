// The project's calls REST API client and its TLS WebSocket client against the stand-in server:
// every REST operation it has for a two-party call completes, the server's API errors reach it in
// the form its callers parse, and a signaling session opens on the endpoint the REST answer gives.
#include "calls_server.h"
#include "test_client.h"

#include "core/api/http_client.h"
#include "core/transport/websocket_client_base.h"
#include "test_support/pki.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace rudiv::callsserver::test {
namespace {

namespace json = boost::json;
using calls::RestAuthConfig;
using namespace calls::api::dozova;

constexpr auto kBound = std::chrono::seconds(20);

template <class T>
T await(boost::future<T> future)
{
    if (future.wait_for(boost::chrono::seconds(kBound.count())) != boost::future_status::ready)
        throw std::runtime_error("no answer within the bound");
    return future.get();
}

std::string failureText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

class NoMetrics final : public calls::metrics::EventSink {
public:
    void addEvent(std::int32_t, std::int64_t) override {}
    void addEventWithExtra(std::int32_t, std::int64_t, std::uint64_t) override {}
};

// The calls core's WebSocket client base with hooks that keep what arrives.
class ProjectWebSocketClient final : public calls::WebSocketClientBase {
public:
    explicit ProjectWebSocketClient(calls::metrics::EventSink& metrics)
        : WebSocketClientBase(metrics, configuration(), 0, std::nullopt)
    {
    }
    ~ProjectWebSocketClient() override { stopAndJoin(); }

    // The first received JSON object whose key holds that name.
    std::optional<json::object> waitFor(std::string_view key, std::string_view name)
    {
        std::unique_lock lock(m_mutex);
        std::optional<json::object> found;
        m_changed.wait_for(lock, kBound, [&] {
            for (const std::string& text : m_messages) {
                boost::system::error_code error;
                json::value message = json::parse(text, error);
                if (!error && message.is_object() && message.as_object().contains(key) && message.at(key) == json::value(name)) {
                    found = std::move(message.as_object());
                    return true;
                }
            }
            return false;
        });
        return found;
    }

protected:
    void onMessage(std::string message) override
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
        m_changed.notify_all();
    }

private:
    static Config configuration()
    {
        Config config;
        config.sslCertVerifyConfig = {true, false};
        return config;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_messages;
};

class ProjectClientConformance : public ::testing::Test {
protected:
    ProjectClientConformance()
        : m_trustFile(
              (std::filesystem::temp_directory_path() / ("calls-server-ca-" + std::to_string(::getpid()) + ".pem")).string())
    {
        const test_support::CertificateAuthority authority("Calls server conformance");
        const test_support::Identity identity = authority.issueServer();
        m_caPem = authority.rootPem();
        // The client trusts the system's authorities, which the test points at its own.
        std::ofstream(m_trustFile) << m_caPem;
        setenv("SSL_CERT_FILE", m_trustFile.c_str(), 1);

        CallsServerOptions options;
        options.certificateChain = identity.certificate;
        options.privateKey = identity.privateKey;
        options.users = {{"1001", "host-call-1001"}, {"2002", "host-call-2002"}};
        m_server = std::make_unique<CallsServer>(options);
        m_ports = m_server->ports();
        m_server->runInBackground();

        m_client = std::make_shared<HTTPClientImpl>(authFor("").httpConfig, "device-1");
        m_client->runAsync();
    }

    ~ProjectClientConformance() override
    {
        m_client->stopAsync();
        m_client->join();
        m_server.reset();
        std::filesystem::remove(m_trustFile);
    }

    // What the authorization executor hands the client: the token's host and the service's key.
    RestAuthConfig authFor(const std::string& token) const
    {
        RestAuthConfig auth;
        auth.authToken = token;
        auth.applicationKey = "PMXRTQWVZLYJUKEOS";
        auth.httpConfig = calls::HTTPClientBaseConfig("ConformanceTest", "1.0.0", "linux", "6.1", "x86_64", "localhost",
                                                      std::nullopt, std::nullopt, m_ports.rest, {true, false}, nullptr);
        return auth;
    }

    RestAuthConfig loggedIn(const std::string& token)
    {
        RestAuthConfig auth = authFor(token);
        const AuthAnonymLoginResponse login = await(m_client->requestSessionKey(auth, 3));
        auth.sessionKey = login.session_key;
        auth.userId = std::stoll(login.uid.value_or("0"));
        return auth;
    }

    json::array journal(std::string_view kind) const
    {
        const json::object answer = httpExchange(m_ports.control, {}, "GET", "/journal").object();
        json::array entries;
        for (const json::value& entry : answer.at("entries").as_array()) {
            if (entry.at("kind").as_string() == kind)
                entries.push_back(entry);
        }
        return entries;
    }

    std::string m_trustFile;
    std::string m_caPem;
    std::unique_ptr<CallsServer> m_server;
    CallsServerPorts m_ports;
    std::shared_ptr<HTTPClientImpl> m_client;
};

TEST_F(ProjectClientConformance, CallSetUpAndBookkeepingComplete)
{
    const RestAuthConfig caller = loggedIn("host-call-1001");
    const RestAuthConfig callee = loggedIn("host-call-2002");
    EXPECT_GT(caller.userId, 0);
    EXPECT_NE(caller.userId, callee.userId);
    EXPECT_FALSE(await(m_client->requestAnonymSessionKey(authFor(""))).empty());

    const auto before = std::chrono::system_clock::now();
    const std::int64_t serverTime = await(m_client->getServerTimeMs(caller)).serverTime;
    EXPECT_GE(serverTime, std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count());

    SettingsQuery query;
    query.marker = "0";
    const calls::MarkedPMSConfigSet settings = await(m_client->getSdkConfigSet(caller, query));
    EXPECT_FALSE(settings.base);
    EXPECT_FALSE(settings.experimental);

    const ConversationParams started =
        await(m_client->startAsExternal(caller, "1001", true, false, false, std::nullopt, std::vector<std::string>{"2002"}));
    ASSERT_EQ(started.iceServers.size(), 2u);
    EXPECT_EQ(started.iceServers[0].urls, std::vector<std::string>{"stun:127.0.0.1:" + std::to_string(m_ports.stun)});
    EXPECT_EQ(started.endpoint.host(), "127.0.0.1");
    EXPECT_EQ(started.endpoint.port(), std::to_string(m_ports.signaling));
    EXPECT_EQ(started.endpoint.getQueryParam("conversationId"), started.conversationId);
    EXPECT_EQ(started.isConcurrent, false);
    EXPECT_EQ(started.p2pForbidden, false);

    const json::array calls = httpExchange(m_ports.control, {}, "GET", "/incoming").object().at("calls").as_array();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at("conversationId").as_string(), started.conversationId);
    EXPECT_EQ(calls[0].at("calleeUid"), callee.userId);

    // The callee's endpoint carries the session the client adds: the server admits it.
    const ConversationParams params = await(m_client->getConversationParams(started.conversationId, callee, "2002"));
    EXPECT_EQ(params.endpoint.getQueryParam("tgt"), "accept");
    const std::string& url = params.endpoint.text();
    SignalingClient calleeLink(m_ports.signaling, m_caPem, url.substr(url.find('/', std::string("wss://").size())));
    const auto connection = calleeLink.nextNamed("notification", "connection");
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->at("conversation").at("id").as_string(), started.conversationId);

    await(m_client->hangupIncomingCall(callee, started.conversationId, HangupIncomingReason::REJECTED));
    EXPECT_TRUE(httpExchange(m_ports.control, {}, "GET", "/incoming").object().at("calls").as_array().empty());

    const VOvivGetExternalIdsByDozovaIdsResponse ids = await(m_client->getExternalIDs(caller, {caller.userId}));
    EXPECT_EQ(ids.external_ids, (calls::api::dozova::TextMap{{std::to_string(caller.userId), "1001"}}));
    EXPECT_TRUE(await(m_client->removeCallHistoryRecords(caller, {1, 2})).success);

    ExternalLogData log;
    log.application = "conformance";
    log.items.resize(2);
    await(m_client->sendStatistics(caller, log));
    ClientSupportedCodecsData codecs;
    codecs.codecs.push_back({std::nullopt, "VP8", "", "libvpx", "video/VP8", 1, 0, std::nullopt, std::nullopt});
    await(m_client->sendStatistics(caller, codecs));
    EXPECT_EQ(journal("stats").size(), 3u);
}

TEST_F(ProjectClientConformance, ApiErrorsReachTheClientWithTheirCodes)
{
    const std::string refused = failureText([&] { await(m_client->requestSessionKey(authFor("stolen"), 3)); });
    EXPECT_EQ(refused.rfind("HTTP 401 AUTH_LOGIN : ", 0), 0u) << refused;

    RestAuthConfig expired = loggedIn("host-call-1001");
    expired.sessionKey = "expired";
    const std::string renew = failureText([&] { await(m_client->getServerTimeMs(expired)); });
    EXPECT_EQ(renew.rfind("HTTP 102 PARAM_SESSION_EXPIRED : ", 0), 0u) << renew;

    const RestAuthConfig user = loggedIn("host-call-1001");
    httpExchange(m_ports.control, {}, "POST", "/faults", R"({"kind":"http-status","status":503})", "application/json");
    const std::string unavailable = failureText([&] { await(m_client->getServerTimeMs(user)); });
    EXPECT_EQ(unavailable, "HTTP 503 Service Unavailable");
    EXPECT_NO_THROW(await(m_client->getServerTimeMs(user)));
}

} // namespace
} // namespace rudiv::callsserver::test

namespace rudiv::callsserver::test {
namespace {

TEST_F(ProjectClientConformance, WebSocketClientOpensTheSessionOfTheStartAnswer)
{
    const RestAuthConfig caller = loggedIn("host-call-1001");
    const ConversationParams started =
        await(m_client->startAsExternal(caller, "1001", false, false, false, std::nullopt, std::vector<std::string>{"2002"}));

    NoMetrics metrics;
    ProjectWebSocketClient link(metrics);
    link.runAsync(started.endpoint, std::nullopt);
    const auto connection = link.waitFor("notification", "connection");
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->at("conversation").at("id").as_string(), started.conversationId);

    await(link.sendAsync(R"({"command":"hold","sequence":1,"hold":true})", "'hold' command (seq: 1)"));
    const auto response = link.waitFor("response", "hold");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->at("sequence"), 1);
}

} // namespace
} // namespace rudiv::callsserver::test

// The REST API over HTTPS: login, settings, server time, conversations, statistics, errors and
// injected faults.
#include "server_fixture.h"

#include <boost/json/serialize.hpp>

#include <chrono>

namespace rudiv::callsserver::test {
namespace {

namespace json = boost::json;

std::string sessionData(int version, std::optional<std::string> authToken)
{
    json::object data{{"version", version}};
    if (version >= 3)
        data["client_version"] = 1;
    if (authToken)
        data["auth_token"] = *authToken;
    data["device_id"] = "device-1";
    return json::serialize(data);
}

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

using RestApiTest = CallsServerTest;

TEST_F(RestApiTest, LoginGivesASessionKeyAndADecimalUid)
{
    const HttpResult result =
        rest("GET", "/api/auth/anonymLogin", {{"application_key", kAppKey}, {"session_data", sessionData(3, "token-1001")}});
    ASSERT_EQ(result.status, 200);
    const json::object answer = result.object();
    EXPECT_FALSE(answer.at("session_key").as_string().empty());
    const std::string uid(answer.at("uid").as_string());
    EXPECT_GT(std::stoll(uid), 0);
    EXPECT_EQ(std::to_string(std::stoll(uid)), uid);

    // Two logins of one user: two sessions, one uid.
    const Login again = login("token-1001");
    EXPECT_EQ(again.uid, std::stoll(uid));
    EXPECT_NE(again.sessionKey, answer.at("session_key").as_string());
}

TEST_F(RestApiTest, AnonymousLoginMakesANewUser)
{
    const Login known = login("token-1001");
    const HttpResult result =
        rest("GET", "/api/auth/anonymLogin", {{"application_key", kAppKey}, {"session_data", sessionData(2, std::nullopt)}});
    ASSERT_EQ(result.status, 200);
    const std::int64_t anonymous = std::stoll(std::string(result.object().at("uid").as_string()));
    EXPECT_GT(anonymous, 0);
    EXPECT_NE(anonymous, known.uid);
}

struct LoginRefusal {
    const char* name;
    FormFields fields;
    int errorCode;
};

void PrintTo(const LoginRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class RestLoginRefusals : public CallsServerTest, public ::testing::WithParamInterface<LoginRefusal> {};

TEST_P(RestLoginRefusals, AreApiErrors)
{
    const HttpResult result = rest("GET", "/api/auth/anonymLogin", GetParam().fields);
    ASSERT_EQ(result.status, 200);
    const json::object answer = result.object();
    EXPECT_EQ(answer.at("error_code"), GetParam().errorCode);
    // "WORD : detail", the form from which the clients read the code back.
    const std::string message(answer.at("error_msg").as_string());
    EXPECT_NE(message.find(" : "), std::string::npos) << message;
    EXPECT_EQ(message.find(' '), message.find(" : ")) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Login, RestLoginRefusals,
    ::testing::Values(
        LoginRefusal{"UnknownToken", {{"application_key", kAppKey}, {"session_data", sessionData(3, "stolen")}}, 401},
        LoginRefusal{"EmptyToken", {{"application_key", kAppKey}, {"session_data", sessionData(3, "")}}, 401},
        LoginRefusal{"UnknownApplicationKey", {{"application_key", "NOPE"}, {"session_data", sessionData(3, "token-1001")}}, 101},
        LoginRefusal{"NoSessionData", {{"application_key", kAppKey}}, 100},
        LoginRefusal{"SessionDataNotJson", {{"application_key", kAppKey}, {"session_data", "{version"}}, 100},
        LoginRefusal{"NoDeviceId", {{"application_key", kAppKey}, {"session_data", R"({"version":1})"}}, 100}));

TEST_F(RestApiTest, AuthorizedRequestsNeedAKnownApplicationKeyAndSession)
{
    const Login user = login("token-1001");
    EXPECT_EQ(restAs(user, "/api/system/getInfo", {}).status, 200);
    EXPECT_EQ(
        rest("GET", "/api/system/getInfo", {{"application_key", kAppKey}, {"session_key", "expired"}}).object().at("error_code"),
        102);
    EXPECT_EQ(rest("GET", "/api/system/getInfo", {{"application_key", "NOPE"}, {"session_key", user.sessionKey}})
                  .object()
                  .at("error_code"),
              101);
    EXPECT_EQ(rest("GET", "/api/system/getInfo", {{"application_key", kAppKey}}).object().at("error_code"), 100);
}

TEST_F(RestApiTest, SettingsAndServerTime)
{
    const Login user = login("token-1001");
    const json::object settings =
        restAs(user, "/api/settings/get", {{"version", "1.0"}, {"keys", "native.webrtc.linux"}, {"marker", "0"}}).object();
    EXPECT_EQ(settings, (json::object{{"settings.get.marker", "0"}}));

    for (const char* method : {"GET", "POST"}) {
        const std::int64_t before = nowMs();
        const HttpResult result = restAs(user, "/api/system/getInfo", {}, method);
        const std::int64_t after = nowMs();
        ASSERT_EQ(result.status, 200) << method;
        const std::int64_t serverTime = result.object().at("serverTime").as_int64();
        EXPECT_GE(serverTime, before) << method;
        EXPECT_LE(serverTime, after) << method;
    }
}

TEST_F(RestApiTest, StatisticsItemsAreRecorded)
{
    const Login user = login("token-1001");
    const json::object stats{{"app_version", "1"},
                             {"sdk_version", ""},
                             {"sdk_type", "DESKTOP"},
                             {"version", 1},
                             {"items", json::array{{{"name", "a"}}, {{"name", "b"}}}}};
    const json::object log{{"application", "1"}, {"platform", ""}, {"items", json::array{{{"name", "c"}}}}};
    const json::object codecs{{"codecs", json::array{{{"name", "VP8"}}}}};

    const HttpResult statsResult = restAs(user, "/api/voviv/clientStats", {{"data", json::serialize(stats)}}, "POST");
    EXPECT_EQ(statsResult.status, 200);
    EXPECT_EQ(statsResult.body, "");
    EXPECT_EQ(
        restAs(user, "/api/log/externalLog", {{"collector", "dozova.desktop.apps.video"}, {"data", json::serialize(log)}}, "POST")
            .status,
        200);
    EXPECT_EQ(restAs(user, "/api/voviv/clientSupportedCodecs", {{"data", json::serialize(codecs)}}, "POST").status, 200);
    EXPECT_EQ(restAs(user, "/api/voviv/clientStats", {{"data", "not json"}}, "POST").object().at("error_code"), 100);

    std::vector<std::string> recorded;
    for (const json::value& entry : journal("stats")) {
        EXPECT_EQ(entry.at("user"), user.uid);
        recorded.push_back(std::string(entry.at("path").as_string()) + " " +
                           std::string(entry.at("item").at("name").as_string()));
    }
    EXPECT_EQ(recorded,
              (std::vector<std::string>{"/api/voviv/clientStats a", "/api/voviv/clientStats b", "/api/log/externalLog c",
                                        "/api/voviv/clientSupportedCodecs VP8"}));
}

TEST_F(RestApiTest, StartAnswersTheSignalingSessionAndIceServers)
{
    const Login caller = login("token-1001");
    const json::object started = restAs(caller, "/api/voviv/startConversation",
                                        {{"conversationId", "c-1"}, {"isVideo", "false"}, {"externalIds", "2002,3003"}})
                                     .object();
    EXPECT_EQ(started.at("id"), "c-1");
    const std::string endpoint(started.at("endpoint").as_string());
    EXPECT_EQ(endpoint.rfind("wss://127.0.0.1:" + std::to_string(m_ports.signaling) + "/", 0), 0u) << endpoint;
    for (const char* parameter : {"conversationId=c-1", "userId=", "token="})
        EXPECT_NE(endpoint.find(parameter), std::string::npos) << parameter;
    EXPECT_FALSE(started.at("token").as_string().empty());
    EXPECT_FALSE(started.at("client_type").as_string().empty());
    EXPECT_EQ(started.at("stun_server").at("urls"), json::array{"stun:127.0.0.1:" + std::to_string(m_ports.stun)});
    EXPECT_FALSE(started.at("turn_server").at("urls").as_array().empty());

    // 2002 can log in; 3003 is nobody the server knows, but the call still rings for them.
    const json::array calls = control("GET", "/incoming").object().at("calls").as_array();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].at("conversationId"), "c-1");
    EXPECT_EQ(calls[0].at("callerUid"), caller.uid);
    EXPECT_EQ(calls[0].at("callerExternalId"), "1001");
    EXPECT_EQ(calls[0].at("isVideo"), false);

    EXPECT_EQ(restAs(caller, "/api/voviv/startConversation", {{"conversationId", "c-1"}, {"isVideo", "false"}})
                  .object()
                  .at("error_code"),
              4);
    EXPECT_EQ(restAs(caller, "/api/voviv/startConversation", {{"conversationId", "c-2"}, {"isVideo", "maybe"}})
                  .object()
                  .at("error_code"),
              100);
}

TEST_F(RestApiTest, DecliningAnIncomingCallEndsItForTheCaller)
{
    const Login caller = login("token-1001");
    const Login callee = login("token-2002");
    const json::object started =
        restAs(caller, "/api/voviv/startConversation", {{"conversationId", "c-9"}, {"isVideo", "true"}, {"externalIds", "2002"}})
            .object();
    const std::string endpoint(started.at("endpoint").as_string());
    const auto callerLink = connect(endpoint.substr(endpoint.find('/', std::string("wss://").size())));
    ASSERT_TRUE(callerLink->nextNamed("notification", "connection"));
    const json::array pending = control("GET", "/incoming?uid=" + std::to_string(callee.uid)).object().at("calls").as_array();
    ASSERT_EQ(pending.size(), 1u);

    const HttpResult declined =
        restAs(callee, "/api/voviv/hangupConversation", {{"conversationId", "c-9"}, {"reason", "REJECTED"}});
    EXPECT_EQ(declined.status, 200);
    EXPECT_EQ(declined.body, "");
    const auto hungup = callerLink->nextNamed("notification", "hungup");
    ASSERT_TRUE(hungup);
    EXPECT_EQ(hungup->at("participantId"), callee.uid);
    EXPECT_EQ(hungup->at("reason"), "REJECTED");
    const auto closed = callerLink->nextNamed("notification", "closed-conversation");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->at("reason"), "REJECTED");
    EXPECT_TRUE(control("GET", "/incoming").object().at("calls").as_array().empty());

    // Only participants see a conversation.
    const Login stranger = login("token-1001");
    EXPECT_EQ(restAs(callee, "/api/voviv/getConversationParams", {{"conversationId", "missing"}}).object().at("error_code"), 300);
    EXPECT_EQ(restAs(stranger, "/api/voviv/hangupConversation", {{"conversationId", "c-404"}}).object().at("error_code"), 300);
}

TEST_F(RestApiTest, ExternalIdsAndHistory)
{
    const Login user = login("token-1001");
    const json::object ids =
        restAs(user, "/api/voviv/getExternalIdsByDozovaIds", {{"uids", std::to_string(user.uid) + ",-7"}}, "POST").object();
    EXPECT_EQ(ids.at("external_ids"), (json::object{{std::to_string(user.uid), "1001"}}));
    EXPECT_EQ(restAs(user, "/api/voviv/removeHistoryRecords", {{"recordIds", "1,2"}}).object().at("success"), true);
}

struct BadRequest {
    const char* name;
    const char* method;
    std::string target;
    std::string body;
    int status;
};

void PrintTo(const BadRequest& bad, std::ostream* out) { *out << bad.name; }

class RestBadRequests : public CallsServerTest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(RestBadRequests, AreRefusedByStatus)
{
    const HttpResult result = httpExchange(m_ports.rest, m_caPem, GetParam().method, GetParam().target, GetParam().body);
    EXPECT_EQ(result.status, GetParam().status);
    // The server is still there.
    EXPECT_EQ(login("token-1001").uid != 0, true);
}

INSTANTIATE_TEST_SUITE_P(Http, RestBadRequests,
                         ::testing::Values(BadRequest{"UnknownPath", "GET", "/api/nothing", "", 404},
                                           BadRequest{"BrokenQuery", "GET", "/api/system/getInfo?a=%zz", "", 400},
                                           BadRequest{"FormEndpointByGet", "GET", "/api/voviv/clientStats?data=1", "", 405},
                                           BadRequest{"QueryEndpointByPost", "POST", "/api/auth/anonymLogin", "a=1", 405},
                                           BadRequest{"BodyOverTheLimit", "POST", "/api/voviv/clientStats",
                                                      std::string(300 * 1024, 'x'), 413}));

TEST_F(RestApiTest, InjectedFaultsReplaceTheNextAnswers)
{
    const Login user = login("token-1001");
    control("POST", "/faults", R"({"kind":"api-error","code":102,"count":2,"path":"/api/system/getInfo"})");
    // Another path is not touched.
    EXPECT_EQ(restAs(user, "/api/settings/get", {{"marker", "0"}}).status, 200);
    for (int i = 0; i < 2; ++i) {
        const json::object answer = restAs(user, "/api/system/getInfo", {}).object();
        EXPECT_EQ(answer.at("error_code"), 102);
        EXPECT_EQ(std::string(answer.at("error_msg").as_string()).rfind("PARAM_SESSION_EXPIRED : ", 0), 0u);
    }
    EXPECT_TRUE(restAs(user, "/api/system/getInfo", {}).object().contains("serverTime"));

    control("POST", "/faults", R"({"kind":"http-status","status":500})");
    EXPECT_EQ(restAs(user, "/api/system/getInfo", {}).status, 500);
    EXPECT_EQ(restAs(user, "/api/system/getInfo", {}).status, 200);

    control("POST", "/faults", R"({"kind":"api-error","code":401,"path":"/api/auth/anonymLogin"})");
    const json::object refused =
        rest("GET", "/api/auth/anonymLogin", {{"application_key", kAppKey}, {"session_data", sessionData(3, "token-1001")}})
            .object();
    EXPECT_EQ(refused.at("error_code"), 401);
    EXPECT_NE(login("token-1001").uid, 0);

    std::size_t faulted = 0;
    for (const json::value& entry : journal("rest"))
        faulted += entry.as_object().contains("fault") ? 1 : 0;
    EXPECT_EQ(faulted, 4u);
}

TEST_F(RestApiTest, ControlRefusesWhatItCannotUse)
{
    EXPECT_EQ(control("POST", "/faults", "{").status, 400);
    EXPECT_EQ(control("POST", "/faults", R"({"kind":"earthquake"})").status, 400);
    EXPECT_EQ(control("POST", "/faults", R"({"kind":"http-status","status":42})").status, 400);
    EXPECT_EQ(control("POST", "/users", R"({"externalId":"1001"})").status, 409);
    EXPECT_EQ(control("GET", "/nothing").status, 404);

    const json::object made = control("POST", "/users", R"({"externalId":"5005","token":"token-5005"})").object();
    EXPECT_EQ(made.at("externalId"), "5005");
    EXPECT_EQ(login("token-5005").uid, made.at("uid").as_int64());
}

} // namespace
} // namespace rudiv::callsserver::test

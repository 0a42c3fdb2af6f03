#include "server_fixture.h"

#include "test_support/pki.h"

#include <boost/json/serialize.hpp>
#include <boost/url/url.hpp>

namespace rudiv::callsserver::test {

namespace json = boost::json;

CallsServerTest::CallsServerTest()
{
    const test_support::CertificateAuthority ca("Calls server test");
    const test_support::Identity identity = ca.issueServer();
    m_caPem = ca.rootPem();
    m_options.certificateChain = identity.certificate;
    m_options.privateKey = identity.privateKey;
    m_options.users = {{"1001", "token-1001"}, {"2002", "token-2002"}};
    m_options.limits.pingInterval = std::chrono::milliseconds(200);
    m_options.limits.handshakeTimeout = std::chrono::milliseconds(500);
    m_options.limits.messageLimit = 64 * 1024;
    m_options.limits.bodyLimit = 256 * 1024;
    m_server = std::make_unique<CallsServer>(m_options);
    m_ports = m_server->ports();
    m_server->runInBackground();
}

CallsServerTest::~CallsServerTest() = default;

std::string CallsServerTest::encodeForm(const FormFields& fields)
{
    boost::urls::url url;
    for (const auto& [name, value] : fields)
        url.params().append({name, value});
    return std::string(url.encoded_query());
}

HttpResult CallsServerTest::rest(std::string_view method, std::string_view path, const FormFields& fields)
{
    if (method == "GET")
        return httpExchange(m_ports.rest, m_caPem, method, std::string(path) + "?" + encodeForm(fields));
    return httpExchange(m_ports.rest, m_caPem, method, path, encodeForm(fields));
}

HttpResult CallsServerTest::restAs(const Login& login, std::string_view path, FormFields fields, std::string_view method)
{
    fields.insert(fields.begin(), {{"application_key", kAppKey}, {"session_key", login.sessionKey}});
    return rest(method, path, fields);
}

HttpResult CallsServerTest::control(std::string_view method, std::string_view target, std::string_view body)
{
    return httpExchange(m_ports.control, {}, method, target, body, "application/json");
}

Login CallsServerTest::login(const std::string& authToken)
{
    const json::object sessionData{{"version", 3}, {"client_version", 1}, {"auth_token", authToken}, {"device_id", "device-1"}};
    const HttpResult result =
        rest("GET", "/api/auth/anonymLogin", {{"application_key", kAppKey}, {"session_data", json::serialize(sessionData)}});
    EXPECT_EQ(result.status, 200);
    const json::object answer = result.object();
    EXPECT_TRUE(answer.contains("session_key")) << result.body;
    if (!answer.contains("session_key"))
        return {};
    return {std::string(answer.at("session_key").as_string()), std::stoll(std::string(answer.at("uid").as_string()))};
}

json::array CallsServerTest::journal(std::string_view kind)
{
    const json::object answer = control("GET", "/journal").object();
    json::array entries;
    for (const json::value& entry : answer.at("entries").as_array()) {
        if (entry.at("kind").as_string() == kind)
            entries.push_back(entry);
    }
    return entries;
}

std::unique_ptr<SignalingClient> CallsServerTest::connect(const std::string& target, bool answerPings)
{
    return std::make_unique<SignalingClient>(m_ports.signaling, m_caPem, target, answerPings);
}

} // namespace rudiv::callsserver::test

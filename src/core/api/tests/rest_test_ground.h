#pragma once

// What the tests of the REST client share: a trusted test authority with its server contexts, and
// answers for the HTTPS test server.

#include "core/api/http_client.h"
#include "test_support/https_server.h"
#include "test_support/pki.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace rest_test_ground {

using rudiv::test_support::HttpsAnswer;
using rudiv::test_support::HttpsRequest;
using rudiv::test_support::HttpsTestServer;
using rudiv::test_support::TestCertificate;

inline const std::string kServers =
    R"("stun_server":{"urls":["stun:s"]},"turn_server":{"urls":["turn:t"],"username":"u","credential":"pw"})";

// A test authority trusted through SSL_CERT_FILE, and server certificates of it for "localhost"
// and for another name, plus one of an authority nobody trusts.
class TestTrust {
public:
    TestTrust()
        : m_authority(makeAuthority("Calls Test Authority"))
        , m_localhost(makeServer({"localhost"}, m_authority))
        , m_otherHost(makeServer({"other.test"}, m_authority))
        , m_stranger(makeAuthority("Stranger"))
        , m_strangerLocalhost(makeServer({"localhost"}, m_stranger))
        , m_file((std::filesystem::temp_directory_path() / ("rest-client-ca-" + std::to_string(::getpid()) + ".pem")).string())
    {
        std::ofstream(m_file) << m_authority.pem();
        setenv("SSL_CERT_FILE", m_file.c_str(), 1);
    }
    ~TestTrust() { std::filesystem::remove(m_file); }

    rudiv::test_support::SslContextPtr localhost() const { return rudiv::test_support::makeServerContext(m_localhost, {}); }
    rudiv::test_support::SslContextPtr otherHost() const { return rudiv::test_support::makeServerContext(m_otherHost, {}); }
    rudiv::test_support::SslContextPtr untrusted() const
    {
        return rudiv::test_support::makeServerContext(m_strangerLocalhost, {});
    }

private:
    static TestCertificate makeAuthority(const std::string& name)
    {
        rudiv::test_support::CertificateSpec spec;
        spec.commonName = name;
        spec.isCa = true;
        return rudiv::test_support::makeCertificate(spec);
    }
    static TestCertificate makeServer(std::vector<std::string> names, const TestCertificate& issuer)
    {
        rudiv::test_support::CertificateSpec spec;
        spec.commonName = names.front();
        spec.dnsNames = std::move(names);
        return rudiv::test_support::makeCertificate(spec, &issuer);
    }

    TestCertificate m_authority;
    TestCertificate m_localhost;
    TestCertificate m_otherHost;
    TestCertificate m_stranger;
    TestCertificate m_strangerLocalhost;
    std::string m_file;
};

inline HttpsAnswer json(std::string body, unsigned status = 200)
{
    HttpsAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

// Answers by path; unknown paths get a 404.
inline HttpsTestServer::Handler byPath(std::map<std::string, HttpsAnswer> answers)
{
    return [answers = std::move(answers)](const HttpsRequest& request) {
        const auto path = request.target.substr(0, request.target.find('?'));
        const auto found = answers.find(path);
        return found != answers.end() ? found->second : json("", 404);
    };
}

// Credentials and a connection to the test server on `port`, verified against the test authority.
inline calls::RestAuthConfig restAuth(std::uint16_t port)
{
    calls::RestAuthConfig config;
    config.authToken = "AUTH-TOKEN";
    config.applicationKey = "APP-KEY";
    config.sessionKey = "SESSION KEY";
    config.httpConfig = calls::HTTPClientBaseConfig("RestTest", "1.2.3", "linux", "6.1", "x86_64", "localhost", std::nullopt,
                                                    std::nullopt, port, {true, false}, nullptr);
    config.userId = -5;
    return config;
}

// Stands in for the authorisation executor: records each start and runs the action when the test
// says so, with the configuration it was given.
struct FakeAuthExecutor {
    static inline std::vector<bool> forcedNewKey;
    static inline std::vector<std::function<void()>> pending;
    static inline std::optional<std::string> failure;

    static inline std::vector<calls::HTTPClientBaseConfig> configs;

    template <class R, class Manager>
    static boost::future<R>
    startAuthenticateAndExecute(std::shared_ptr<Manager>, std::shared_ptr<calls::api::dozova::HTTPClient> client,
                                const calls::HTTPClientBaseConfig& config,
                                std::function<boost::future<R>(const calls::RestAuthConfig&)> action, bool flag)
    {
        forcedNewKey.push_back(flag);
        configs.push_back(config);
        if (!client) {
            return boost::make_exceptional_future<R>(std::runtime_error("AuthExecutor requires HTTPClient"));
        }
        if (failure) {
            return boost::make_exceptional_future<R>(std::runtime_error(*failure));
        }
        auto promise = std::make_shared<boost::promise<R>>();
        pending.push_back([promise, config, action = std::move(action)] {
            calls::RestAuthConfig auth;
            auth.applicationKey = "app";
            auth.sessionKey = "stored-session";
            auth.httpConfig = config;
            auth.userId = -5;
            try {
                promise->set_value(action(auth).get());
            } catch (...) {
                promise->set_exception(boost::current_exception());
            }
        });
        return promise->get_future();
    }

    // Runs the actions started so far, in start order.
    static void runPending()
    {
        auto actions = std::move(pending);
        pending.clear();
        for (const auto& action : actions) {
            action();
        }
    }

    static void reset()
    {
        forcedNewKey.clear();
        configs.clear();
        pending.clear();
        failure.reset();
    }
};

} // namespace rest_test_ground

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <boost/filesystem/operations.hpp>
#include <boost/json.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <gmock/gmock.h>

#include "backend.h"
#include "https_client.h"
#include "reporting_fixture.h"
#include "session_info.h"
#include "test_support/https_server.h"

namespace fs = boost::filesystem;
namespace json = boost::json;
using namespace pellix::detail;
using rudiv::test_support::HttpsAnswer;
using rudiv::test_support::HttpsRequest;
using rudiv::test_support::HttpsTestServer;

namespace {

// A service certificate for 127.0.0.1 from a test authority, which the client is given as its CA file.
class ServiceTrust {
public:
    ServiceTrust()
    {
        rudiv::test_support::CertificateSpec authority;
        authority.commonName = "Reports Test";
        authority.isCa = true;
        m_authority = rudiv::test_support::makeCertificate(authority);
        rudiv::test_support::CertificateSpec leaf;
        leaf.commonName = "127.0.0.1";
        leaf.ipAddresses = {"127.0.0.1"};
        m_leaf = rudiv::test_support::makeCertificate(leaf, &m_authority);
    }
    rudiv::test_support::SslContextPtr context() const { return rudiv::test_support::makeServerContext(m_leaf, {}); }
    std::string pem() const { return m_authority.pem(); }

private:
    rudiv::test_support::TestCertificate m_authority;
    rudiv::test_support::TestCertificate m_leaf;
};

class HttpsClient : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        write(root() / "ca.pem", m_trust.pem());
        m_info = std::make_unique<session_info>(root() / "info.json");
        m_info->set_sysinfo("1.0", 1, "d", "v", "o");
        m_info->set_tag("k", "v");
    }
    std::unique_ptr<cpr_wrapper> client_for(const HttpsTestServer& server, https_bounds bounds = https_bounds())
    {
        auto client = std::make_unique<cpr_wrapper>(std::chrono::milliseconds(1), bounds);
        client->set_endpoint("https://127.0.0.1:" + std::to_string(server.port()));
        client->set_ca_cert(root() / "ca.pem");
        client->set_proxy(pellix::proxy_behaviour::disabled, "", false, {}, {});
        client->set_pellix_root(root());
        return client;
    }
    bool crashfree(cpr_wrapper& client) { return client.report_crashfree("app-key", json::object{{"deviceId", "x"}}); }

    ServiceTrust m_trust;
    std::unique_ptr<session_info> m_info;
};

struct Answer {
    const char* name;
    unsigned status;
    std::string body;
    // -1: accepted; otherwise the failure's recoverable flag.
    int recoverable;
};

void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.name; }

class AnswerJudging : public HttpsClient, public ::testing::WithParamInterface<Answer> {};

TEST_P(AnswerJudging, DecidesWhetherTheReportIsKept)
{
    const Answer& answer = GetParam();
    HttpsTestServer server(m_trust.context(), [&](const HttpsRequest&) {
        HttpsAnswer reply;
        reply.status = answer.status;
        reply.body = answer.body;
        return reply;
    });
    auto client = client_for(server);
    if (answer.recoverable < 0) {
        EXPECT_TRUE(crashfree(*client));
        return;
    }
    try {
        crashfree(*client);
        ADD_FAILURE() << "accepted";
    } catch (const net_exception& e) {
        EXPECT_EQ(e.recoverable(), answer.recoverable == 1) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerJudging,
                         ::testing::Values(Answer{"ok", 200, "{}", -1}, Answer{"ok with members", 201, R"({"a":1})", -1},
                                           Answer{"ok without body", 200, "", 0}, Answer{"ok with an array", 200, "[]", 0},
                                           Answer{"server error", 500, "{}", 1}, Answer{"html 503", 503, "<html>busy</html>", 1},
                                           Answer{"too many requests", 429, "{}", 1}, Answer{"timeout answer", 408, "", 1},
                                           Answer{"refused", 400, "{}", 0}, Answer{"forbidden html", 403, "<html/>", 0},
                                           Answer{"garbage", 200, "\x01\x02", 0}));

TEST_F(HttpsClient, OrdersInAnyAnswerAreKeptAndHonoured)
{
    HttpsTestServer server(m_trust.context(), [](const HttpsRequest&) {
        HttpsAnswer reply;
        reply.status = 429;
        reply.body = R"({"commands":{"featureShutdownMs":60000}})";
        return reply;
    });
    auto client = client_for(server);
    EXPECT_THROW(crashfree(*client), net_exception);
    try {
        crashfree(*client);
        ADD_FAILURE() << "sent while limited";
    } catch (const net_exception& e) {
        EXPECT_EQ(e.type(), net_failure_type::feature_limited);
    }
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(json::parse(read(root() / "commands")).as_object().contains("crashfree"));

    // Another client on the same folder reads the order; a damaged file means no limits.
    auto other = client_for(server);
    EXPECT_THROW(crashfree(*other), net_exception);
    EXPECT_EQ(server.requests().size(), 1u);
    write(root() / "commands", "{not json");
    other->read_limits();
    EXPECT_THROW(crashfree(*other), net_exception);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(HttpsClient, ZeroOrNegativeDurationsOrderNothingAndHugeOnesSaturate)
{
    limits_store limits(root() / "commands");
    limits.store_response<crash_feature_tag>(json::parse(R"({"globalShutdownMs":0,"featureShutdownMs":-5})").as_object());
    EXPECT_FALSE(limits.is_limited<crash_feature_tag>());
    limits.store_response<sample_feature_tag>(json::parse(R"({"featureShutdownMs":9223372036854775807})").as_object());
    EXPECT_TRUE(limits.is_limited<sample_feature_tag>());
    EXPECT_FALSE(limits.is_limited<crash_feature_tag>());
    EXPECT_ANY_THROW(limits.store_response<crash_feature_tag>(json::parse(R"({"globalShutdownMs":1.5})").as_object()));
}

TEST_F(HttpsClient, ATransportErrorStopsSendingForTheRestOfThePass)
{
    HttpsTestServer server(m_trust.context(), [](const HttpsRequest&) { return HttpsAnswer{500, "", "{}"}; });
    auto client = client_for(server);
    EXPECT_THROW(crashfree(*client), net_exception);
    EXPECT_THROW(crashfree(*client), net_exception);
    EXPECT_EQ(server.requests().size(), 1u);
    client->read_limits(); // the next pass
    EXPECT_THROW(crashfree(*client), net_exception);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(HttpsClient, AStalledServerEndsTheRequestWithinItsBound)
{
    HttpsTestServer server(m_trust.context(), {}, HttpsTestServer::Behaviour::SilentTcp);
    https_bounds bounds;
    bounds.total = std::chrono::seconds(2);
    auto client = client_for(server, bounds);
    const auto start = std::chrono::steady_clock::now();
    try {
        crashfree(*client);
        ADD_FAILURE() << "accepted";
    } catch (const net_exception& e) {
        EXPECT_EQ(e.type(), net_failure_type::transport_error);
        EXPECT_TRUE(e.recoverable());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(HttpsClient, ACrashReportCarriesItsPartsAndTheTokenOnlyInTheQuery)
{
    HttpsTestServer server(m_trust.context(), [](const HttpsRequest&) { return HttpsAnswer{200, "", "{}"}; });
    auto client = client_for(server);
    write(root() / "dump.dmp", "MDMP");
    write(root() / "log.txt", "#1 0 | line\n");
    util::gzipped_file payload(util::store_preference::compressed, root() / "dump.dmp");
    util::gzipped_file log(util::store_preference::compressed, root() / "log.txt");
    EXPECT_TRUE(client->upload_crash(boost::uuids::nil_uuid(), "app key&x", payload, *m_info, log, event_type::CRASH, ""));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const HttpsRequest& request = requests.front();
    EXPECT_EQ(request.target, "/api/crash/uploadNative?crashToken=app%20key%26x");
    EXPECT_THAT(request.header("User-Agent").value_or(""), ::testing::StartsWith("PellixSDK/0.1.36-NATIVE-CRASHPAD curl/"));
    for (const char* name : {"compressType", "uploadBean", "type", "format", "logLevel", "file", "logs"}) {
        EXPECT_NE(request.body.find(std::string("name=\"") + name + "\""), std::string::npos) << name;
    }
    EXPECT_NE(request.body.find("filename=\"dump.dmp.gz\""), std::string::npos);
    EXPECT_NE(request.body.find(R"("tags":["k=v"])"), std::string::npos);
    EXPECT_NE(request.body.find(R"("sampleUuid":"")"), std::string::npos);
}

TEST_F(HttpsClient, ASampleNeedsItsUploadToken)
{
    int calls = 0;
    HttpsTestServer server(m_trust.context(), [&](const HttpsRequest& request) {
        ++calls;
        if (request.target.rfind("/api/sample/initUpload", 0) == 0) {
            return HttpsAnswer{200, "", calls == 1 ? "{}" : R"({"uploadToken":"t0k"})"};
        }
        return HttpsAnswer{200, "", "{}"};
    });
    auto client = client_for(server);
    write(root() / "trace.bin", "sample");
    util::gzipped_file sample(util::store_preference::compressed, root() / "sample", {root() / "trace.bin"});
    ASSERT_TRUE(sample.normalize_storage());
    EXPECT_THROW(client->upload_sample(boost::uuids::nil_uuid(), "key", *m_info, sample, 1, 2, "tag", "trace.bin", ""),
                 net_exception);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(client->upload_sample(boost::uuids::nil_uuid(), "key", *m_info, sample, 1, 2, "tag", "trace.bin", "u"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].target, "/api/sample/upload?uploadToken=t0k");
    EXPECT_NE(requests[1].body.find(R"("sampleSize":6)"), std::string::npos);
    EXPECT_NE(requests[2].body.find("filename=\"trace.bin\""), std::string::npos);
}

TEST(MaskTokens, HidesTheThreeTokenValues)
{
    EXPECT_EQ(mask_tokens("POST /api/crash/uploadNative?crashToken=secret HTTP/1.1"),
              "POST /api/crash/uploadNative?crashToken=*** HTTP/1.1");
    EXPECT_EQ(mask_tokens("x?sampleToken=a&uploadToken=b"), "x?sampleToken=***&uploadToken=***");
}

TEST(Endpoint, BuiltInAddressesFollowTheSwitchUntilOneIsSet)
{
    cpr_wrapper client;
    EXPECT_EQ(client.resolve_endpoint(), cpr_wrapper::second_api_url);
    client.set_use_russian_trusted_root(false);
    EXPECT_EQ(client.resolve_endpoint(), cpr_wrapper::default_api_url);
    client.set_endpoint("https://example.test");
    EXPECT_EQ(client.resolve_endpoint(), "https://example.test");
    EXPECT_THAT(std::string(cpr_wrapper::default_api_url), ::testing::EndsWith(".invalid"));
}

} // namespace

namespace {

// Reads a multipart body and gunzips a part with zlib alone, apart from the client's own code.
std::string multipart_part(const std::string& body, const std::string& name)
{
    const std::string marker = "name=\"" + name + "\"";
    const std::size_t at = body.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = body.find("\r\n\r\n", at) + 4;
    const std::size_t end = body.find("\r\n--", start);
    return body.substr(start, end - start);
}

std::string gunzip(const std::string& data)
{
    z_stream stream{};
    inflateInit2(&stream, 16 + MAX_WBITS);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[4096];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

int* volatile null_target = nullptr;

TEST_F(HttpsClient, ACrashOfTheLastRunReachesTheServiceOverHttps)
{
    const fs::path data = root() / "data";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        native_backend backend;
        backend.init("app-key", data);
        backend.set_platform_info("1.0", 1, "d", "v", "o");
        backend.install_crash_handler();
        *null_target = 1;
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    HttpsTestServer server(m_trust.context(), [](const HttpsRequest&) { return HttpsAnswer{200, "", "{}"}; });
    native_backend next;
    next.set_api_endpoint("https://127.0.0.1:" + std::to_string(server.port()));
    next.set_ssl_cainfo(root() / "ca.pem", {});
    next.set_proxy(pellix::proxy_behaviour::disabled, "", false, {}, {});
    next.init("app-key", data);
    next.upload();

    std::vector<std::string> paths;
    std::string dump;
    std::vector<std::string> statuses;
    for (const HttpsRequest& request : server.requests()) {
        paths.push_back(request.target.substr(0, request.target.find('?')));
        if (paths.back() == "/api/crash/uploadNative") {
            dump = gunzip(multipart_part(request.body, "file"));
            EXPECT_EQ(multipart_part(request.body, "type"), "NATIVE");
            EXPECT_EQ(multipart_part(request.body, "logLevel"), "CRASH");
        } else if (paths.back() == "/api/crash/trackSession") {
            statuses.push_back(std::string(json::parse(request.body).at("sessions").at(0).at("status").as_string()));
        }
    }
    EXPECT_THAT(paths, ::testing::ElementsAre("/api/crash/uploadNative", "/api/crash/trackSession", "/api/crash/trackSession"));
    EXPECT_THAT(statuses, ::testing::ElementsAre("CRASH", "RUNNING"));
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
}

} // namespace

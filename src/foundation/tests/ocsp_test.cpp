#include "foundation/ocsp.h"

#include "ocsp_check.h"

#include "test_support/default_log_capture.h"
#include "foundation/ssl_certificates.h"
#include "test_support/ocsp_responder.h"
#include "test_support/pki.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/err.h>

#include <map>

namespace {

using rudiv::test_support::CertificateSpec;
using rudiv::test_support::OcspAnswer;
using rudiv::test_support::OcspResponder;
using rudiv::test_support::TestCertificate;
using std_utils::OCSPStatusCache;
using std_utils::ssl::OCSPResponsePtr;
using std_utils::ssl::OCSPTransport;
using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::StartsWith;

// A settable wall clock for the cache.
struct ManualClock {
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    OCSPStatusCache::TimeProvider provider()
    {
        return [this] { return now; };
    }
};

// Responders behind the transport seam: each URL takes a set time of the fake steady clock and
// either gives no response or the signed answer of its book.
struct FakeResponders {
    struct Responder {
        std::chrono::milliseconds takes{0};
        const rudiv::test_support::OcspAnswerBook* answers = nullptr;
    };

    std::chrono::steady_clock::time_point now{};
    std::map<std::string, Responder> byUrl;
    std::vector<std::pair<std::string, std::chrono::seconds>> calls;

    OCSPTransport transport()
    {
        return {[this](const std::string& url, OCSP_REQUEST* request, const std_utils::ssl::OCSPParams&,
                       std::chrono::seconds timeout) {
                    calls.emplace_back(url, timeout);
                    const auto& responder = byUrl.at(url);
                    now += responder.takes;
                    if (responder.answers == nullptr) {
                        return OCSPResponsePtr();
                    }
                    const auto der = responder.answers->respond(request);
                    const unsigned char* cursor = der.data();
                    return OCSPResponsePtr(d2i_OCSP_RESPONSE(nullptr, &cursor, static_cast<long>(der.size())));
                },
                [this] { return now; }};
    }
};

class OcspTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rudiv::test_support::bypassProxies();
        s_root = new TestCertificate(rudiv::test_support::makeCertificate({.commonName = "Test Root", .isCa = true}));
    }
    static void TearDownTestSuite() { delete s_root; }
    void TearDown() override { ERR_clear_error(); }

    static TestCertificate leafWithResponders(const std::vector<std::string>& urls, const TestCertificate& issuer,
                                              const std::string& name = "leaf.test")
    {
        return rudiv::test_support::makeCertificate({.commonName = name, .dnsNames = {name}, .ocspUrls = urls}, &issuer);
    }

    // Lets OpenSSL verify leaf -> intermediates -> root, then checks the verified chain for revocation.
    static bool check(const TestCertificate& leaf, const std::vector<const TestCertificate*>& intermediates,
                      OCSPStatusCache& cache, const OCSPTransport* transport = nullptr, const TestCertificate& root = *s_root)
    {
        std_utils::ssl::X509StorePtr store(X509_STORE_new());
        X509_STORE_add_cert(store.get(), root.get());
        STACK_OF(X509)* untrusted = sk_X509_new_null();
        for (const auto* certificate : intermediates) {
            sk_X509_push(untrusted, certificate->get());
        }
        std_utils::ssl::X509StoreContextPtr context(X509_STORE_CTX_new());
        X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted);
        const bool verified = X509_verify_cert(context.get()) == 1;
        EXPECT_TRUE(verified) << X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
        const bool passed = transport != nullptr ? std_utils::ssl::verifyOCSP(context.get(), cache, *transport)
                                                 : std_utils::ssl::verifyOCSP(context.get(), cache);
        sk_X509_free(untrusted);
        return verified && passed;
    }

    std::size_t logged(std::string_view prefix) const
    {
        std::size_t count = 0;
        for (const auto& entry : m_log.entries()) {
            count += entry.text.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    static std::string paramsText(const TestCertificate& certificate, const TestCertificate& issuer)
    {
        return "Certificate Subject: " + std_utils::ssl::getSubjectName(certificate.get()) +
            ", Issuer Subject: " + std_utils::ssl::getSubjectName(issuer.get());
    }

    static TestCertificate* s_root;
    ManualClock m_clock;
    OCSPStatusCache m_cache{m_clock.provider()};
    DefaultLogCapture m_log;
};

TestCertificate* OcspTest::s_root = nullptr;

TEST_F(OcspTest, ChainOfOneCertificatePassesWithoutRequest)
{
    EXPECT_TRUE(check(*s_root, {}, m_cache));

    EXPECT_THAT(m_log.texts(spdlog::level::debug), ElementsAre("SSL: Got a self-signed certificate: CN=Test Root,O=Rudiv Test"));
}

TEST_F(OcspTest, GoodAnswerPassesAndLaterChecksUseTheCache)
{
    OcspResponder responder(*s_root);
    const auto leaf = leafWithResponders({responder.url()}, *s_root);
    responder.answers().set(leaf.get(), {});

    EXPECT_TRUE(check(leaf, {}, m_cache));
    EXPECT_TRUE(check(leaf, {}, m_cache));

    EXPECT_EQ(responder.requestCount(), 1);
    EXPECT_THAT(m_log.texts(spdlog::level::trace), Contains("SSL: Got cached status GOOD. " + paramsText(leaf, *s_root)));
    EXPECT_EQ(logged("SSL: OCSP Verification success for " + paramsText(leaf, *s_root) + " (1 of 2 in the chain)"), 2u);
}

TEST_F(OcspTest, RevokedAnswerFailsAndKeepsFailingFromTheCacheUntilItExpires)
{
    OcspResponder responder(*s_root);
    const auto leaf = leafWithResponders({responder.url()}, *s_root);
    OcspAnswer revoked;
    revoked.status = V_OCSP_CERTSTATUS_REVOKED;
    revoked.reason = OCSP_REVOKED_STATUS_KEYCOMPROMISE;
    revoked.nextUpdate = std::chrono::floor<std::chrono::seconds>(m_clock.now) + 1h;
    responder.answers().set(leaf.get(), revoked);

    EXPECT_FALSE(check(leaf, {}, m_cache));
    EXPECT_FALSE(check(leaf, {}, m_cache));
    EXPECT_EQ(responder.requestCount(), 1);
    m_clock.now = *revoked.nextUpdate + 11s;
    EXPECT_FALSE(check(leaf, {}, m_cache));
    EXPECT_EQ(responder.requestCount(), 2);

    EXPECT_THAT(m_log.texts(spdlog::level::debug),
                Contains("SSL: Got bad OCSP status revoked (1) from " + responder.url() + ", reason: keyCompromise (1). " +
                         paramsText(leaf, *s_root)));
    EXPECT_THAT(m_log.texts(spdlog::level::trace), Contains("SSL: Got cached status REVOKED. " + paramsText(leaf, *s_root)));
    EXPECT_THAT(m_log.texts(spdlog::level::warn),
                Contains("SSL: OCSP Verification failed for " + paramsText(leaf, *s_root) + " (1 of 2 in the chain)"));
}

TEST_F(OcspTest, AnswersThatFailTheCertificateAreNotCached)
{
    const auto stranger = rudiv::test_support::makeCertificate({.commonName = "Stranger", .isCa = true});
    struct Case {
        const char* name;
        std::function<void(OcspResponder&, const TestCertificate&)> arrange;
        std::string line;
    };
    const Case cases[] = {
        {"unknown status", [](OcspResponder&, const TestCertificate&) {}, ""},
        {"signed by an untrusted key",
         [&](OcspResponder& responder, const TestCertificate& leaf) {
             responder.answers().set(leaf.get(), {});
             responder.answers().setSigner(stranger);
         },
         "SSL: BasicOCSPResponse from {} can not be trusted. "},
        {"responder asks to try later",
         [](OcspResponder& responder, const TestCertificate&) { responder.setBehaviour(OcspResponder::Behaviour::TryLater); },
         "SSL: Got unsuccessful OCSP response status 3 from {}. "},
        {"answer produced in the future",
         [](OcspResponder& responder, const TestCertificate& leaf) {
             OcspAnswer early;
             early.thisUpdate = std::chrono::system_clock::now() + 1h;
             early.nextUpdate = std::chrono::system_clock::now() + 2h;
             responder.answers().set(leaf.get(), early);
         },
         "SSL: Failed to validate OCSP update time from {}: revocationTime: , thisUpdateTime: "},
        {"answer expired long ago",
         [](OcspResponder& responder, const TestCertificate& leaf) {
             OcspAnswer stale;
             stale.thisUpdate = std::chrono::system_clock::now() - 2h;
             stale.nextUpdate = std::chrono::system_clock::now() - 1h;
             responder.answers().set(leaf.get(), stale);
         },
         "SSL: Failed to validate OCSP update time from {}: "},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        OcspResponder responder(*s_root);
        const auto leaf = leafWithResponders({responder.url()}, *s_root);
        testCase.arrange(responder, leaf);
        DefaultLogCapture log;

        EXPECT_FALSE(check(leaf, {}, m_cache));
        EXPECT_FALSE(check(leaf, {}, m_cache));

        EXPECT_EQ(responder.requestCount(), 2);
        if (!testCase.line.empty()) {
            std::string line = testCase.line;
            line.replace(line.find("{}"), 2, responder.url());
            EXPECT_THAT(log.texts(spdlog::level::err), Contains(StartsWith(line)));
        }
        ERR_clear_error();
    }
}

TEST_F(OcspTest, UnreachableRespondersLetTheCertificatePassForAnHour)
{
    // OpenSSL retries refused connections until the timeout, so unreachable responders are played
    // by the fake transport.
    const auto leaf = leafWithResponders({"http://down.test/", "http://also-down.test/"}, *s_root);
    FakeResponders responders;
    responders.byUrl = {{"http://down.test/", {2s, nullptr}}, {"http://also-down.test/", {2s, nullptr}}};
    const auto transport = responders.transport();

    EXPECT_TRUE(check(leaf, {}, m_cache, &transport));
    EXPECT_EQ(responders.calls.size(), 2u);
    EXPECT_EQ(logged("SSL: Failed to make OCSP request to '"), 2u);

    EXPECT_TRUE(check(leaf, {}, m_cache, &transport));
    EXPECT_EQ(responders.calls.size(), 2u);
    EXPECT_THAT(m_log.texts(spdlog::level::trace), Contains("SSL: Got cached status GOOD. " + paramsText(leaf, *s_root)));

    m_clock.now += 3600s + 12s;
    EXPECT_TRUE(check(leaf, {}, m_cache, &transport));
    EXPECT_EQ(responders.calls.size(), 4u);
}

TEST_F(OcspTest, ResponseThatIsNoOcspAnswerCountsAsUnreachable)
{
    OcspResponder responder(*s_root);
    responder.setBehaviour(OcspResponder::Behaviour::NotOcsp);
    const auto leaf = leafWithResponders({responder.url()}, *s_root);

    EXPECT_TRUE(check(leaf, {}, m_cache));
    EXPECT_TRUE(check(leaf, {}, m_cache));

    EXPECT_EQ(responder.requestCount(), 1);
    EXPECT_THAT(m_log.texts(spdlog::level::err),
                Contains("SSL: Failed to make OCSP request to '" + responder.url() + "'. " + paramsText(leaf, *s_root)));
}

TEST_F(OcspTest, NextResponderIsAskedWhenTheFirstGivesNoAnswer)
{
    OcspResponder broken(*s_root);
    broken.setBehaviour(OcspResponder::Behaviour::NotOcsp);
    OcspResponder responder(*s_root);
    const auto leaf = leafWithResponders({broken.url(), responder.url()}, *s_root);
    responder.answers().set(leaf.get(), {});

    EXPECT_TRUE(check(leaf, {}, m_cache));
    EXPECT_TRUE(check(leaf, {}, m_cache));

    EXPECT_EQ(broken.requestCount(), 1);
    EXPECT_EQ(responder.requestCount(), 1);
}

TEST_F(OcspTest, CertificateWithoutOcspUrlsPassesAndIsNotCached)
{
    struct Case {
        const char* name;
        CertificateSpec spec;
        bool warns;
    };
    const Case cases[] = {
        {"no access information", {.commonName = "plain.test"}, true},
        {"issuer URL only", {.commonName = "issuer-only.test"}, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto leaf = rudiv::test_support::makeCertificate(testCase.spec, s_root);
        if (!testCase.warns) {
            // caIssuers is an access method other than OCSP.
            X509V3_CTX context;
            X509V3_set_ctx(&context, s_root->get(), leaf.get(), nullptr, nullptr, 0);
            const std_utils::ssl::ExtensionPtr extension(
                X509V3_EXT_conf_nid(nullptr, &context, NID_info_access, "caIssuers;URI:http://127.0.0.1:1/ca.crt"));
            X509_add_ext(leaf.get(), extension.get(), -1);
            X509_sign(leaf.get(), s_root->key.get(), EVP_sha256());
        }
        DefaultLogCapture log;

        EXPECT_TRUE(check(leaf, {}, m_cache));
        EXPECT_TRUE(check(leaf, {}, m_cache));

        const auto warnings = log.texts(spdlog::level::warn);
        EXPECT_EQ(warnings.size(), testCase.warns ? 2u : 0u);
        if (testCase.warns) {
            EXPECT_EQ(warnings[0],
                      "SSL: Certificate '" + std_utils::ssl::getSubjectName(leaf.get()) +
                          "' has no Authority Information Access extension");
        }
        EXPECT_THAT(log.texts(spdlog::level::debug),
                    ElementsAre("SSL: The certificate has no OCSP urls. " + paramsText(leaf, *s_root),
                                "SSL: The certificate has no OCSP urls. " + paramsText(leaf, *s_root)));
    }
}

TEST_F(OcspTest, AnswerExpiredWithinTheValidityLeewayPassesButIsNotCached)
{
    OcspResponder responder(*s_root);
    const auto leaf = leafWithResponders({responder.url()}, *s_root);
    OcspAnswer late;
    late.thisUpdate = m_clock.now - 1h;
    late.nextUpdate = m_clock.now - 30s;
    responder.answers().set(leaf.get(), late);

    EXPECT_TRUE(check(leaf, {}, m_cache));
    EXPECT_TRUE(check(leaf, {}, m_cache));

    EXPECT_EQ(responder.requestCount(), 2);
}

TEST_F(OcspTest, AnswerWithoutNextUpdateIsCachedUntilElevenSecondsLater)
{
    OcspResponder responder(*s_root);
    const auto leaf = leafWithResponders({responder.url()}, *s_root);
    OcspAnswer once;
    once.nextUpdate.reset();
    responder.answers().set(leaf.get(), once);

    EXPECT_TRUE(check(leaf, {}, m_cache));
    EXPECT_TRUE(check(leaf, {}, m_cache));
    EXPECT_EQ(responder.requestCount(), 1);
    // The entry is valid until the moment it was stored, which is at most now.
    m_clock.now = std::chrono::system_clock::now() + 11s;
    EXPECT_TRUE(check(leaf, {}, m_cache));

    EXPECT_EQ(responder.requestCount(), 2);
    EXPECT_THAT(m_log.texts(spdlog::level::trace), Contains("SSL: Remove expired cache entry"));
}

TEST_F(OcspTest, ThreeCertificateChainChecksLeafThenIntermediate)
{
    OcspResponder rootResponder(*s_root);
    const auto intermediate = rudiv::test_support::makeCertificate(
        {.commonName = "Test Intermediate", .isCa = true, .ocspUrls = {rootResponder.url()}}, s_root);
    OcspResponder intermediateResponder(intermediate);
    const auto leaf = leafWithResponders({intermediateResponder.url()}, intermediate);
    intermediateResponder.answers().set(leaf.get(), {});
    rootResponder.answers().set(intermediate.get(), {});

    EXPECT_TRUE(check(leaf, {&intermediate}, m_cache));
    EXPECT_EQ(intermediateResponder.requestCount(), 1);
    EXPECT_EQ(rootResponder.requestCount(), 1);
    EXPECT_EQ(logged("SSL: OCSP Verification success for " + paramsText(intermediate, *s_root) + " (2 of 3 in the chain)"), 1u);

    OcspAnswer revoked;
    revoked.status = V_OCSP_CERTSTATUS_REVOKED;
    revoked.reason = OCSP_REVOKED_STATUS_CACOMPROMISE;
    rootResponder.answers().set(intermediate.get(), revoked);
    OCSPStatusCache fresh(nullptr);
    EXPECT_FALSE(check(leaf, {&intermediate}, fresh));
    EXPECT_THAT(m_log.texts(spdlog::level::warn),
                Contains("SSL: OCSP Verification failed for " + paramsText(intermediate, *s_root) + " (2 of 3 in the chain)"));
}

TEST_F(OcspTest, LaterResponderGetsWhatRemainsOfTheBudget)
{
    rudiv::test_support::OcspAnswerBook answers(*s_root);
    const auto leaf = leafWithResponders({"http://first.test/ocsp", "http://second.test/ocsp"}, *s_root);
    OcspAnswer good;
    good.thisUpdate = std::chrono::floor<std::chrono::seconds>(m_clock.now) - 1min;
    good.nextUpdate = good.thisUpdate + 2h;
    answers.set(leaf.get(), good);
    FakeResponders responders;
    responders.byUrl = {{"http://first.test/ocsp", {3s, nullptr}}, {"http://second.test/ocsp", {1s, &answers}}};
    const auto transport = responders.transport();

    EXPECT_TRUE(check(leaf, {}, m_cache, &transport));
    EXPECT_THAT(responders.calls,
                ElementsAre(std::pair{std::string("http://first.test/ocsp"), 10s},
                            std::pair{std::string("http://second.test/ocsp"), 7s}));
    EXPECT_EQ(logged("SSL: OCSP Verification success for " + paramsText(leaf, *s_root) +
                     " (1 of 2 in the chain); the remaining time is 6000ms"),
              1u);

    // Cached with the responder's times: good until ten seconds past its next update.
    m_clock.now = *good.nextUpdate + 10s;
    EXPECT_TRUE(check(leaf, {}, m_cache, &transport));
    EXPECT_EQ(responders.calls.size(), 2u);
    m_clock.now = *good.nextUpdate + 11s;
    EXPECT_TRUE(check(leaf, {}, m_cache, &transport));
    EXPECT_EQ(responders.calls.size(), 4u);
}

TEST_F(OcspTest, TimeoutsRoundTheRemainingBudgetUpToWholeSeconds)
{
    const auto leaf = leafWithResponders({"http://a.test/", "http://b.test/", "http://c.test/", "http://d.test/"}, *s_root);
    FakeResponders responders;
    responders.byUrl = {{"http://a.test/", {7500ms, nullptr}},
                        {"http://b.test/", {2400ms, nullptr}},
                        {"http://c.test/", {100ms, nullptr}},
                        {"http://d.test/", {0ms, nullptr}}};
    const auto transport = responders.transport();

    EXPECT_TRUE(check(leaf, {}, m_cache, &transport));

    // 10000 ms, then 2500 ms, then 100 ms left; the fourth responder is never asked.
    EXPECT_THAT(responders.calls,
                ElementsAre(std::pair{std::string("http://a.test/"), 10s}, std::pair{std::string("http://b.test/"), 3s},
                            std::pair{std::string("http://c.test/"), 1s}));
    // Nobody answered: GOOD is remembered, so the next check asks nobody.
    EXPECT_TRUE(check(leaf, {}, m_cache, &transport));
    EXPECT_EQ(responders.calls.size(), 3u);
}

TEST_F(OcspTest, BudgetSpentOnTheLeafEndsTheWalkWithSuccess)
{
    const auto intermediate = rudiv::test_support::makeCertificate(
        {.commonName = "Test Intermediate", .isCa = true, .ocspUrls = {"http://root-ocsp.test/"}}, s_root);
    const auto leaf = leafWithResponders({"http://leaf-ocsp.test/"}, intermediate);
    FakeResponders responders;
    responders.byUrl = {{"http://leaf-ocsp.test/", {10s, nullptr}}, {"http://root-ocsp.test/", {0s, nullptr}}};
    const auto transport = responders.transport();

    EXPECT_TRUE(check(leaf, {&intermediate}, m_cache, &transport));

    EXPECT_EQ(responders.calls.size(), 1u);
    EXPECT_THAT(m_log.texts(spdlog::level::warn),
                ElementsAre("SSL: OSCP check timed out. " + std_utils::ssl::getSubjectName(leaf.get())));
}

TEST_F(OcspTest, HandshakeVerificationCallbackRefusesRevokedServers)
{
    struct Case {
        const char* name;
        int status;
        bool answers;
        bool connects;
    };
    const Case cases[] = {
        {"good", V_OCSP_CERTSTATUS_GOOD, true, true},
        {"revoked", V_OCSP_CERTSTATUS_REVOKED, true, false},
        {"unknown", V_OCSP_CERTSTATUS_UNKNOWN, true, false},
        {"responder gives no answer", V_OCSP_CERTSTATUS_GOOD, false, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        OcspResponder responder(*s_root);
        if (!testCase.answers) {
            responder.setBehaviour(OcspResponder::Behaviour::NotOcsp);
        }
        const auto leaf = leafWithResponders({responder.url()}, *s_root, "server.test");
        OcspAnswer answer;
        answer.status = testCase.status;
        responder.answers().set(leaf.get(), answer);
        OCSPStatusCache cache(nullptr);
        auto clientContext = rudiv::test_support::makeClientContext({s_root});
        SSL_CTX_set_verify(clientContext.get(), SSL_VERIFY_PEER, [](int preverified, X509_STORE_CTX* context) {
            if (preverified != 1 || X509_STORE_CTX_get_error_depth(context) != 0) {
                return preverified;
            }
            auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(context, SSL_get_ex_data_X509_STORE_CTX_idx()));
            auto* ocspCache = static_cast<OCSPStatusCache*>(SSL_get_app_data(ssl));
            return std_utils::ssl::verifyOCSP(context, *ocspCache) ? 1 : 0;
        });
        auto serverContext = rudiv::test_support::makeServerContext(leaf, {});
        rudiv::test_support::SslPtr client(SSL_new(clientContext.get()));
        rudiv::test_support::SslPtr server(SSL_new(serverContext.get()));
        SSL_set_app_data(client.get(), &cache);
        std_utils::ssl::setVerifiedHostName(client.get(), "server.test");

        const auto result = rudiv::test_support::runHandshake(client.get(), server.get());

        EXPECT_EQ(result.clientDone, testCase.connects);
        EXPECT_EQ(result.serverDone, testCase.connects);
        EXPECT_EQ(responder.requestCount(), 1);
    }
}

} // namespace

// Server streaming over mutual TLS, and refusal of peers the other side cannot verify.
#include "test_support/pki.h"
#include "ticker.grpc.pb.h"

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rudiv::smoke {
namespace {

using test_support::CertificateAuthority;
using test_support::CertificateSpec;
using test_support::Identity;
using test_support::Purpose;

// Generous for loopback; a broken handshake must fail long before it.
constexpr auto kDeadline = std::chrono::seconds(5);

// The server certificate names the host the client dials.
const CertificateSpec kLoopbackServer{.commonName = "localhost", .dnsNames = {"localhost"}, .ipAddresses = {"127.0.0.1"}};
const CertificateSpec kSmokeClient{.commonName = "smoke-client", .purpose = Purpose::Client};

class TickerService final : public Ticker::Service {
public:
    grpc::Status Count(grpc::ServerContext* context, const CountRequest* request, grpc::ServerWriter<Tick>* writer) override
    {
        m_calls.fetch_add(1);
        const auto names = context->auth_context()->FindPropertyValues(GRPC_X509_CN_PROPERTY_NAME);
        if (names.empty())
            return {grpc::StatusCode::UNAUTHENTICATED, "no verified client certificate"};
        const std::string caller(names.front().data(), names.front().size());
        for (uint32_t i = 0; i < request->count(); ++i) {
            Tick tick;
            tick.set_index(i);
            tick.set_caller(caller);
            if (!writer->Write(tick))
                return {grpc::StatusCode::CANCELLED, "client went away"};
        }
        return grpc::Status::OK;
    }

    int calls() const { return m_calls.load(); }

private:
    std::atomic<int> m_calls{0};
};

struct CallResult {
    grpc::Status status;
    std::vector<Tick> ticks;
};

class GrpcMutualTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Identity serverIdentity = m_ca.issue(m_serverSpec);
        grpc::SslServerCredentialsOptions tls(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
        tls.pem_root_certs = m_ca.rootPem();
        tls.pem_key_cert_pairs.push_back({serverIdentity.privateKey, serverIdentity.certificate});

        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(tls), &m_port);
        builder.RegisterService(&m_service);
        m_server = builder.BuildAndStart();
        ASSERT_NE(m_server, nullptr);
        ASSERT_NE(m_port, 0);
    }

    void TearDown() override
    {
        if (m_server)
            m_server->Shutdown(std::chrono::system_clock::now() + kDeadline);
    }

    CallResult count(const std::string& trustedRoots, const std::optional<Identity>& identity, uint32_t ticks)
    {
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = trustedRoots;
        if (identity) {
            tls.pem_private_key = identity->privateKey;
            tls.pem_cert_chain = identity->certificate;
        }
        // A channel of its own, so one case never rides on another case's connection.
        grpc::ChannelArguments arguments;
        arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        const auto channel =
            grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(m_port), grpc::SslCredentials(tls), arguments);
        const auto stub = Ticker::NewStub(channel);

        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + kDeadline);
        CountRequest request;
        request.set_count(ticks);
        const auto reader = stub->Count(&context, request);
        CallResult result;
        for (Tick tick; reader->Read(&tick);)
            result.ticks.push_back(tick);
        result.status = reader->Finish();
        return result;
    }

    CertificateAuthority m_ca{"Smoke gRPC"};
    CertificateAuthority m_otherCa{"Smoke unrelated"};
    CertificateSpec m_serverSpec = kLoopbackServer;
    TickerService m_service;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
};

TEST_F(GrpcMutualTls, StreamsEveryTickInOrderToAVerifiedClient)
{
    const Identity client = m_ca.issue(kSmokeClient);

    const CallResult result = count(m_ca.rootPem(), client, 64);

    ASSERT_TRUE(result.status.ok()) << result.status.error_code() << ": " << result.status.error_message();
    ASSERT_EQ(result.ticks.size(), 64u);
    for (uint32_t i = 0; i < result.ticks.size(); ++i) {
        EXPECT_EQ(result.ticks[i].index(), i);
        EXPECT_EQ(result.ticks[i].caller(), "smoke-client");
    }
    EXPECT_EQ(m_service.calls(), 1);
}

enum class ClientCertificate { FromServersCa, FromOtherCa, None };

struct Refusal {
    const char* name;
    ClientCertificate clientCertificate;
    bool clientTrustsServersCa;
    CertificateSpec server;
};

// Case names in test listings (and so in ctest's names) instead of raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class GrpcMutualTlsRefusal : public GrpcMutualTls, public ::testing::WithParamInterface<Refusal> {
protected:
    GrpcMutualTlsRefusal() { m_serverSpec = GetParam().server; }
};

TEST_P(GrpcMutualTlsRefusal, NoCallReachesTheService)
{
    const Refusal& refusal = GetParam();
    std::optional<Identity> identity;
    if (refusal.clientCertificate == ClientCertificate::FromServersCa)
        identity = m_ca.issue(kSmokeClient);
    else if (refusal.clientCertificate == ClientCertificate::FromOtherCa)
        identity = m_otherCa.issue(kSmokeClient);
    const std::string roots = refusal.clientTrustsServersCa ? m_ca.rootPem() : m_otherCa.rootPem();

    const CallResult result = count(roots, identity, 4);

    EXPECT_EQ(result.status.error_code(), grpc::StatusCode::UNAVAILABLE) << result.status.error_message();
    EXPECT_TRUE(result.ticks.empty());
    EXPECT_EQ(m_service.calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Handshake, GrpcMutualTlsRefusal,
    ::testing::Values(Refusal{"ClientCertificateFromAnotherCa", ClientCertificate::FromOtherCa, true, kLoopbackServer},
                      Refusal{"NoClientCertificate", ClientCertificate::None, true, kLoopbackServer},
                      Refusal{"ServerFromAnUntrustedCa", ClientCertificate::FromServersCa, false, kLoopbackServer},
                      Refusal{"ServerNamedForAnotherHost",
                              ClientCertificate::FromServersCa,
                              true,
                              {.commonName = "localhost", .dnsNames = {"other.example"}}}));

} // namespace
} // namespace rudiv::smoke

// Bad input and a taken port: clear errors, and the service goes on serving everyone else.
#include "harness.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/byte_buffer.h>

using namespace calls::sdk;

namespace rudiv::rpc::test {
namespace {

class RobustnessTest : public LinkTest {
protected:
    // Sends raw bytes as a request of `method`, as a faulty or hostile client would.
    grpc::Status sendRaw(const std::string& method, const std::string& bytes)
    {
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = m_authority.rootPem();
        tls.pem_cert_chain = m_clientIdentity.certificate;
        tls.pem_private_key = m_clientIdentity.privateKey;
        grpc::ChannelArguments arguments;
        arguments.SetSslTargetNameOverride("localhost");
        arguments.SetMaxSendMessageSize(-1);
        const auto channel =
            grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(m_server->getPort()), grpc::SslCredentials(tls), arguments);
        grpc::GenericStub stub(channel);
        grpc::ClientContext context;
        const grpc::Slice slice(bytes);
        const grpc::ByteBuffer request(&slice, 1);
        grpc::ByteBuffer response;
        auto done = std::make_shared<Flag>();
        grpc::Status status;
        stub.UnaryCall(&context, method, {}, &request, &response, [&, done](grpc::Status result) {
            status = std::move(result);
            done->raise();
        });
        EXPECT_TRUE(done->wait());
        return status;
    }
};

TEST_F(RobustnessTest, BadMessagesGetClearErrorsAndDisturbNoOtherClient)
{
    makeServer();
    auto logouts = listen<LogoutRequestEvent>();
    auto views = listen<ChangeViewModeRequestEvent>();
    startLink();
    auto statuses = Inbox<StatusNotification>::make();
    ASSERT_NE(m_client->subscribeToStatusStream({}, statuses->sink()), 0u);
    ASSERT_TRUE(statuses->waitFor(1));

    struct Case {
        const char* name;
        std::string method;
        std::string bytes;
        grpc::StatusCode expected;
    };
    // Call id "call-1" (field 1) and view mode 300 (field 2), in protobuf's encoding.
    const std::string viewMode300("\x0a\x06"
                                  "call-1"
                                  "\x10\xac\x02",
                                  11);
    const std::vector<Case> cases = {
        {"bytes that are no message", "/rudiv.rpc.wire.CallService/Logout", std::string("\xff\xff\xff\xff\x0f", 5),
         grpc::StatusCode::INVALID_ARGUMENT},
        {"a message over the size limit", "/rudiv.rpc.wire.CallService/Logout", std::string(9 * 1024 * 1024, 'a'),
         grpc::StatusCode::RESOURCE_EXHAUSTED},
        {"a byte-sized value that does not fit", "/rudiv.rpc.wire.CallService/ChangeViewMode", viewMode300,
         grpc::StatusCode::INVALID_ARGUMENT},
        {"a method that does not exist", "/rudiv.rpc.wire.CallService/Nothing", "", grpc::StatusCode::UNIMPLEMENTED},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const grpc::Status status = sendRaw(item.method, item.bytes);
        EXPECT_EQ(status.error_code(), item.expected);
        EXPECT_FALSE(status.error_message().empty());
    }
    EXPECT_EQ(logouts->size(), 0u);
    EXPECT_EQ(views->size(), 0u);

    // The well-behaved client's stream and requests carry on.
    m_server->setHealthy(true);
    EXPECT_TRUE(statuses->waitUntil([](const StatusNotification& status) { return status.health == 1; }));
    EXPECT_EQ(answerOf<LogoutResponse>([&](auto sink) { return m_client->logout({"42"}, sink); }).apiError, result::Success);
    for (const StatusNotification& status : statuses->items())
        EXPECT_EQ(status.apiError, result::Success);
}

TEST_F(RobustnessTest, ServerOnATakenPortThrows)
{
    makeServer();
    Config config = serverConfig();
    config.port = m_server->getPort();

    EXPECT_THROW(Server{config}, std::runtime_error);
}

TEST_F(RobustnessTest, FixedFreePortIsTheOneListenedOn)
{
    // A port found free can be taken by another process before it is bound again; a few tries
    // rule that out without hiding a server that ignores its configured port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        makeServer();
        const std::uint16_t port = m_server->getPort();
        m_server.reset();
        Config config = serverConfig();
        config.port = port;
        std::unique_ptr<Server> server;
        try {
            server = std::make_unique<Server>(config);
        } catch (const std::runtime_error&) {
            continue;
        }
        server->start();
        EXPECT_EQ(server->getPort(), port);
        return;
    }
    FAIL() << "no free port stayed free long enough to bind it again";
}

} // namespace
} // namespace rudiv::rpc::test

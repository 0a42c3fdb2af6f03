#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "fakes.h"
#include "link/rpc_client.h"
#include "platform/logger_records.h"

namespace {

using namespace CallsTest;
using Calls::Native::RpcClient;
using testing::_;
using testing::Return;

// A library client: a mock of the requests with start and stop counted.
class MockLibraryClient : public calls::sdk::IGrpcClient {
public:
    explicit MockLibraryClient(std::uint16_t port)
        : port(port)
    {
    }
    MOCK_METHOD(void, start, (), (override));
    MOCK_METHOD(void, stop, (), (override));
    MOCK_METHOD(void, cancelOperation, (unsigned long), (override));
    MOCK_METHOD(std::uint64_t, getInternalParams,
                (calls::sdk::GetInternalParamsArgs, calls::sdk::Callback<calls::sdk::GetInternalParamsResponse>), (override));
    MOCK_METHOD(std::uint64_t, login, (calls::sdk::LoginArgs, calls::sdk::Callback<calls::sdk::LoginResponse>), (override));
    MOCK_METHOD(std::uint64_t, logout, (calls::sdk::LogoutArgs, calls::sdk::Callback<calls::sdk::LogoutResponse>), (override));
    MOCK_METHOD(std::uint64_t, startEmptyCall,
                (calls::sdk::StartEmptyCallArgs, calls::sdk::Callback<calls::sdk::StartCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, startCallToUser,
                (calls::sdk::StartCallToPeerArgs, calls::sdk::Callback<calls::sdk::StartCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, startCallByLink,
                (calls::sdk::StartCallByLinkArgs, calls::sdk::Callback<calls::sdk::StartCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, startCallWithFastFailure,
                (calls::sdk::StartCallWithFastFailureArgs, calls::sdk::Callback<calls::sdk::StartCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, changeMyMedia,
                (calls::sdk::ChangeMyMediaArgs, calls::sdk::Callback<calls::sdk::ChangeMyMediaResponse>), (override));
    MOCK_METHOD(std::uint64_t, changeMediaSettings,
                (calls::sdk::ChangeMediaSettingsArgs, calls::sdk::Callback<calls::sdk::ChangeMediaSettingsResponse>), (override));
    MOCK_METHOD(std::uint64_t, changeCallWindow,
                (calls::sdk::ChangeCallWindowArgs, calls::sdk::Callback<calls::sdk::ChangeCallWindowResponse>), (override));
    MOCK_METHOD(std::uint64_t, changeVisiblePage,
                (calls::sdk::ChangeVisiblePageArgs, calls::sdk::Callback<calls::sdk::ChangeVisiblePageResponse>), (override));
    MOCK_METHOD(std::uint64_t, changeHandState,
                (calls::sdk::ChangeHandStateArgs, calls::sdk::Callback<calls::sdk::ChangeHandStateResponse>), (override));
    MOCK_METHOD(std::uint64_t, changeViewMode,
                (calls::sdk::ChangeViewModeArgs, calls::sdk::Callback<calls::sdk::ChangeViewModeResponse>), (override));
    MOCK_METHOD(std::uint64_t, holdCall, (calls::sdk::HoldCallArgs, calls::sdk::Callback<calls::sdk::ChangeCallStateResponse>),
                (override));
    MOCK_METHOD(std::uint64_t, resumeCall,
                (calls::sdk::ResumeCallArgs, calls::sdk::Callback<calls::sdk::ChangeCallStateResponse>), (override));
    MOCK_METHOD(std::uint64_t, endCall, (calls::sdk::EndCallArgs, calls::sdk::Callback<calls::sdk::EndCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, getStatus, (calls::sdk::GetStatusArgs, calls::sdk::Callback<calls::sdk::StatusNotification>),
                (override));
    MOCK_METHOD(std::uint64_t, subscribeToStatusStream,
                (calls::sdk::StatusStreamArgs, calls::sdk::Callback<calls::sdk::StatusNotification>), (override));
    MOCK_METHOD(std::uint64_t, subscribeToCallStream,
                (calls::sdk::CallStreamArgs, calls::sdk::Callback<calls::sdk::CallNotification>), (override));
    MOCK_METHOD(std::uint64_t, processIncomingCall,
                (calls::sdk::ProcessIncomingCallArgs, calls::sdk::Callback<calls::sdk::ProcessIncomingCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, pushConfig, (calls::sdk::PushConfigArgs, calls::sdk::Callback<calls::sdk::PushConfigResponse>),
                (override));
    MOCK_METHOD(std::uint64_t, pushCallMetadata,
                (calls::sdk::PushCallMetadataArgs, calls::sdk::Callback<calls::sdk::PushCallMetadataResponse>), (override));
    MOCK_METHOD(std::uint64_t, setupDataChannel, (calls::sdk::Callback<calls::sdk::DataNotification>), (override));
    MOCK_METHOD(std::uint64_t, provide, (calls::sdk::DataCallToken, calls::sdk::Callback<calls::sdk::DataNotification>),
                (override));
    MOCK_METHOD(std::uint64_t, provide, (calls::sdk::DataUsersInfo, calls::sdk::Callback<calls::sdk::DataNotification>),
                (override));
    MOCK_METHOD(std::uint64_t, provide, (calls::sdk::DataContactListPage, calls::sdk::Callback<calls::sdk::DataNotification>),
                (override));
    MOCK_METHOD(std::uint64_t, provide,
                (calls::sdk::DataContactListPageError, calls::sdk::Callback<calls::sdk::DataNotification>), (override));
    MOCK_METHOD(std::uint64_t, provide, (calls::sdk::DataContactListClosed, calls::sdk::Callback<calls::sdk::DataNotification>),
                (override));
    MOCK_METHOD(std::uint64_t, subscribeToPartyStream,
                (calls::sdk::PartyStreamArgs, calls::sdk::Callback<calls::sdk::PartyNotification>), (override));
    MOCK_METHOD(std::uint64_t, sendDiagnosticsReport,
                (calls::sdk::SendDiagnosticsReportArgs, calls::sdk::Callback<calls::sdk::SendDiagnosticsReportResponse>),
                (override));
    MOCK_METHOD(std::uint64_t, provide, (calls::sdk::DataUsersAvatars, calls::sdk::Callback<calls::sdk::DataNotification>),
                (override));

    std::uint16_t port;
};

// Hands out mocks and keeps sight of them.
class RecordingFactory final : public Calls::Native::IGrpcClientFactory {
public:
    std::unique_ptr<calls::sdk::IGrpcClient> create(std::uint16_t port) override
    {
        auto client = std::make_unique<testing::NiceMock<MockLibraryClient>>(port);
        ON_CALL(*client, changeViewMode).WillByDefault(Return(17));
        if (prepare) {
            prepare(*client);
        }
        created.push_back(client.get());
        return client;
    }

    std::function<void(MockLibraryClient&)> prepare;
    std::vector<MockLibraryClient*> created;
};

class RpcClientTest : public testing::Test {
protected:
    Journal journal;
    std::shared_ptr<FakeConfig> config = std::make_shared<FakeConfig>(journal);
    RecordingFactory* factory = new RecordingFactory;
    RpcClient client{std::unique_ptr<Calls::Native::IGrpcClientFactory>(factory), config};
};

TEST_F(RpcClientTest, RequestsWithoutLibraryClientReturnZeroAndDropTheirCallback)
{
    bool called = false;
    EXPECT_EQ(client.changeViewMode({}, [&](const auto&) { called = true; }), 0u);
    config->setResolvedRpcPort(5000);
    client.start();
    client.stop();
    EXPECT_EQ(client.changeViewMode({}, [&](const auto&) { called = true; }), 0u);
    client.cancelOperation(3);
    EXPECT_FALSE(called);
}

TEST_F(RpcClientTest, StartWithoutResolvedPortIsRefusedAndLaterStartsUseThePortOfTheirTime)
{
    try {
        client.start();
        FAIL() << "started without a port";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "RpcClient: resolved RPC port is not available - the server must be started first!");
    }
    EXPECT_TRUE(factory->created.empty());

    config->setResolvedRpcPort(5000);
    client.start();
    config->setResolvedRpcPort(6000);
    client.start();
    ASSERT_EQ(factory->created.size(), 1u);
    EXPECT_EQ(factory->created[0]->port, 5000);

    client.stop();
    client.start();
    ASSERT_EQ(factory->created.size(), 2u);
    EXPECT_EQ(factory->created[1]->port, 6000);
}

TEST_F(RpcClientTest, RequestsGoToTheCurrentLibraryClientWithTheirIds)
{
    factory->prepare = [](MockLibraryClient& library) {
        EXPECT_CALL(library, start());
        EXPECT_CALL(library, cancelOperation(99));
        EXPECT_CALL(library, changeViewMode(testing::Field(&calls::sdk::ChangeViewModeArgs::callId, "call"), _));
    };
    config->setResolvedRpcPort(5000);
    client.start();
    calls::sdk::ChangeViewModeArgs args;
    args.callId = "call";
    EXPECT_EQ(client.changeViewMode(args, [](const auto&) {}), 17u);
    client.cancelOperation(99);
}

TEST_F(RpcClientTest, FailingLibraryStartKeepsTheClientUntilStop)
{
    factory->prepare = [](MockLibraryClient& library) {
        EXPECT_CALL(library, start()).WillOnce(testing::Throw(std::runtime_error("no link")));
    };
    config->setResolvedRpcPort(5000);
    EXPECT_THROW(client.start(), std::runtime_error);
    client.start();
    EXPECT_EQ(factory->created.size(), 1u);
}

TEST_F(RpcClientTest, ACallbackIssuingARequestWhileTheClientStopsIsNotBlocked)
{
    std::future_status requestDuringStop = std::future_status::deferred;
    factory->prepare = [&](MockLibraryClient& library) {
        // The library's stop waits for a callback that sends a request of its own.
        EXPECT_CALL(library, stop()).WillOnce([&] {
            auto request = std::async(std::launch::async, [&] { return client.changeViewMode({}, [](const auto&) {}); });
            requestDuringStop = request.wait_for(kWait);
        });
    };
    config->setResolvedRpcPort(5000);
    client.start();
    client.stop();
    EXPECT_EQ(requestDuringStop, std::future_status::ready);
}

TEST(RpcClientConstructionTest, ThrowingStopDuringDestructionIsLogged)
{
    Logger::ScopedRecordCapture capture;
    Journal journal;
    auto config = std::make_shared<FakeConfig>(journal);
    auto* factory = new RecordingFactory;
    factory->prepare = [](MockLibraryClient& library) {
        EXPECT_CALL(library, stop()).WillOnce(testing::Throw(std::runtime_error("stuck")));
    };
    {
        RpcClient client(std::unique_ptr<Calls::Native::IGrpcClientFactory>(factory), config);
        config->setResolvedRpcPort(5000);
        client.start();
    }
    const auto records = capture.withCategory("RpcClient::~RpcClient");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "stuck");
}

TEST(RpcClientConstructionTest, MissingFactoryIsReportedBeforeMissingConfig)
{
    try {
        RpcClient client(nullptr, nullptr);
        FAIL() << "accepted nothing";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "RpcClient: factory is empty!");
    }
}

} // namespace

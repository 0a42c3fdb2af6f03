#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data_fixture.h"
#include "link/service_events.h"
#include "platform/logger_records.h"

namespace CallsTest {
namespace {

using Calls::Native::ServiceState;
using testing::_;
using testing::ElementsAre;
using testing::HasSubstr;

TEST_F(DataProviderTest, ConstructionChecksItsCollaboratorsInOrder)
{
    const auto attempt = [&](auto... changes) {
        auto scheduler = std::shared_ptr<Calls::ICallsThreadScheduler>(thread);
        std::shared_ptr<Calls::Native::StaticConfig::IConstantsProvider> constants = std::make_shared<AppKeyConstants>();
        std::shared_ptr<calls::sdk::GrpcClientApi> rpc = client;
        std::weak_ptr<Application::States::IStateController> controller = stateController;
        auto notifications = storage;
        std::shared_ptr<Calls::IUserIdProvider> users = std::make_shared<OneCallUsers>();
        std::shared_ptr<Utilities::Timers::ITimer> retry = timer;
        (changes(scheduler, constants, rpc, controller, notifications, users, retry), ...);
        return checkMessage(
            [&] { Calls::Native::RpcDataProvider::create(scheduler, constants, rpc, controller, notifications, users, retry); });
    };
    EXPECT_THAT(attempt([](auto& s, auto&...) { s.reset(); }), HasSubstr("Not nullable pointer is null"));
    EXPECT_THAT(attempt([](auto&, auto& c, auto&...) { c.reset(); }), HasSubstr("Not nullable pointer is null"));
    EXPECT_THAT(attempt([](auto&, auto&, auto&, auto&, auto&, auto& u, auto&) { u.reset(); }),
                HasSubstr("Not nullable pointer is null"));
    EXPECT_EQ(attempt([](auto&, auto&, auto& r, auto&...) { r.reset(); }), "RpcDataProvider: grpcClient is empty!");
    EXPECT_EQ(attempt([](auto&, auto&, auto&, auto& c, auto&...) { c.reset(); }), "RpcDataProvider: stateController is expired!");
    EXPECT_EQ(attempt([](auto&, auto&, auto&, auto&, auto& n, auto&...) { n.reset(); }),
              "RpcDataProvider: callNotificationsStorage is empty!");
    EXPECT_EQ(attempt([](auto&, auto&, auto&, auto&, auto&, auto&, auto& t) { t.reset(); }), "RpcDataProvider: timer is empty!");
}

TEST_F(DataProviderTest, TheChannelIsOpenWhileProvidersAreRegisteredAndTheServiceRuns)
{
    Logger::ScopedRecordCapture capture;
    dataProvider->addProvider(7, provider);
    EXPECT_TRUE(client->dataChannels.empty());
    dataProvider->onServerStateChanged(ServiceState::Running);
    dataProvider->onServerStateChanged(ServiceState::Running);
    ASSERT_EQ(client->dataChannels.size(), 1u);
    dataProvider->addProvider(8, provider);
    EXPECT_EQ(client->dataChannels.size(), 1u);
    EXPECT_EQ(capture.withCategory("Calls::RpcDataProvider").back().message, "DataChannel is already launched!");

    dataProvider->removeProvider(99);
    dataProvider->removeProvider(7);
    EXPECT_TRUE(client->cancelled.empty());
    dataProvider->removeProvider(8);
    EXPECT_THAT(client->cancelled, ElementsAre(client->dataChannels.front().id));
}

TEST_F(DataProviderTest, TheServiceStoppingClosesTheChannelAndItsReturnReopensIt)
{
    dataProvider->onServerStateChanged(ServiceState::Running);
    dataProvider->addProvider(7, provider);
    dataProvider->onServerStateChanged(ServiceState::Stopped);
    EXPECT_THAT(client->cancelled, ElementsAre(client->dataChannels.front().id));
    dataProvider->onServerStateChanged(ServiceState::Running);
    EXPECT_EQ(client->dataChannels.size(), 2u);
    dataProvider->stopProvider();
    EXPECT_EQ(client->cancelled.size(), 2u);
}

TEST_F(DataProviderTest, NineFailuresReopenTheChannelAndTheTenthRestartsTheServer)
{
    dataProvider->onServerStateChanged(ServiceState::Running);
    dataProvider->addProvider(7, provider);
    for (int failed = 1; failed <= 9; ++failed) {
        deliver(failure(failed % 2 == 0 ? calls::sdk::result::ServiceStopped : calls::sdk::result::ServiceFailure));
        ASSERT_TRUE(timer->fire()) << failed;
        EXPECT_EQ(client->dataChannels.size(), static_cast<std::size_t>(failed + 1));
    }
    deliver(failure(calls::sdk::result::ServiceFailure));
    EXPECT_FALSE(timer->fire());
    EXPECT_THAT(stateController->processed(), ElementsAre(Calls::Native::ServiceEvent::RestartRpcServer));

    // The count starts again after the restart.
    deliver(failure(calls::sdk::result::ServiceFailure));
    EXPECT_TRUE(timer->fire());
    EXPECT_EQ(stateController->processed().size(), 1u);
}

TEST_F(DataProviderTest, ASuccessfulNotificationResetsTheCountAndTimeOutsDoNotCount)
{
    dataProvider->onServerStateChanged(ServiceState::Running);
    dataProvider->addProvider(7, provider);
    for (int round = 0; round < 3; ++round) {
        for (int failed = 0; failed < 9; ++failed) {
            deliver(failure(calls::sdk::result::ServiceFailure));
        }
        deliver(failure(calls::sdk::result::TimeToLiveExpired));
        deliver(calls::sdk::DataNotification{});
    }
    EXPECT_TRUE(stateController->processed().empty());
    deliver(failure(calls::sdk::result::TransportError));
    EXPECT_TRUE(stateController->processed().empty());
}

TEST_F(DataProviderTest, AReopenWaitsForProvidersAndTheService)
{
    dataProvider->onServerStateChanged(ServiceState::Running);
    dataProvider->addProvider(7, provider);
    deliver(failure(calls::sdk::result::TimeToLiveExpired));
    dataProvider->removeProvider(7);
    ASSERT_TRUE(timer->fire());
    EXPECT_EQ(client->dataChannels.size(), 1u);
}

TEST_F(DataProviderTest, RequestsForUnknownUsersAndIgnoredKindsKeepTheChannelWorking)
{
    Logger::ScopedRecordCapture capture;
    dataProvider->onServerStateChanged(ServiceState::Running);
    dataProvider->addProvider(7, provider);
    deliver(request(calls::sdk::NeedCallToken{"8", false}));
    EXPECT_TRUE(capture.waitFor([](const auto& record) { return record.message == "Provider for user 8 not found!"; },
                                std::chrono::seconds(0)));
    deliver(request(calls::sdk::NeedContactListPage{"session", 1, calls::sdk::Direction::Forward}));
    deliver(request(calls::sdk::NeedUsersAvatars{32, {"1"}}));

    EXPECT_CALL(*provider, requestCallToken(true, _));
    deliver(request(calls::sdk::NeedCallToken{"7", true}));
}

TEST_F(DataProviderTest, AProviderThatThrowsDoesNotBreakTheChannel)
{
    dataProvider->onServerStateChanged(ServiceState::Running);
    dataProvider->addProvider(7, provider);
    EXPECT_CALL(*provider, requestCallToken)
        .WillOnce([](bool, auto) { throw std::runtime_error("gone"); })
        .WillOnce([](bool, auto) {});
    deliver(request(calls::sdk::NeedCallToken{"7", true}));
    deliver(request(calls::sdk::NeedCallToken{"7", true}));
}

TEST_F(DataProviderTest, AnEmptyRegisteredProviderIsReportedNotThrown)
{
    Logger::ScopedRecordCapture capture;
    dataProvider->onServerStateChanged(ServiceState::Running);
    dataProvider->addProvider(7, nullptr);
    deliver(request(calls::sdk::NeedCallToken{"7", true}));
    const auto records = capture.withCategory("RpcDataProvider");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().message, "Provider for user (7) is not registered!");
}

TEST_F(DataProviderTest, LookupsNameTheMissingUserOrTheMissingProviders)
{
    EXPECT_EQ(checkMessage([&] { dataProvider->getProvider(std::nullopt); }),
              "RpcDataProvider: no providers available within unspecified user ID!");
    dataProvider->addProvider(7, provider);
    EXPECT_EQ(checkMessage([&] { dataProvider->getProvider(OvTypes::ContactId{9}); }), "Provider for user 9 not found!");
    EXPECT_EQ(dataProvider->getProvider(OvTypes::ContactId{0}), provider);
    EXPECT_EQ(dataProvider->getProvider(OvTypes::ContactId{-3}), provider);
    EXPECT_EQ(dataProvider->getProvider(OvTypes::ContactId{7}), provider);
}

TEST_F(DataProviderTest, DestructionClosesTheChannel)
{
    dataProvider->onServerStateChanged(ServiceState::Running);
    dataProvider->addProvider(7, provider);
    auto channel = client->dataChannels.front();
    dataProvider.reset();
    EXPECT_THAT(client->cancelled, ElementsAre(channel.id));
    // A late notification finds nothing to call.
    channel.answer(request(calls::sdk::NeedCallToken{"7", true}));
}

} // namespace
} // namespace CallsTest

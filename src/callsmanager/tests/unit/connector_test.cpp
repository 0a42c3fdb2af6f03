#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "link/logged_users.h"
#include "fakes.h"
#include "link/rpc_client_connector.h"
#include "link/service_events.h"
#include "platform/logger_records.h"

namespace {

using namespace CallsTest;
using Calls::SdkParamId;
using Calls::SdkParamValue;
using Calls::Native::RpcClientConnector;
using Result = Calls::Native::ConnectionResult;
using State = RpcClientConnector::ConnectorState;
using StatusCallback = calls::sdk::Callback<calls::sdk::StatusNotification>;
using testing::_;
using testing::ElementsAre;

// Every value the connector stores, in order.
class RecordingParams final : public Calls::ISdkParamsStorage, public Waitable {
public:
    void setValue(SdkParamId id, SdkParamValue value) override
    {
        change([&] { m_values.emplace_back(id, std::move(value)); });
    }
    std::vector<std::pair<SdkParamId, SdkParamValue>> values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    std::vector<bool> connected() const
    {
        std::vector<bool> flags;
        for (const auto& [id, value] : values()) {
            if (id == SdkParamId::ServiceConnected) {
                flags.push_back(std::get<bool>(value));
            }
        }
        return flags;
    }
    std::optional<SdkParamValue> last(SdkParamId wanted) const
    {
        std::optional<SdkParamValue> found;
        for (const auto& [id, value] : values()) {
            if (id == wanted) {
                found = value;
            }
        }
        return found;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_values.clear();
    }

private:
    std::vector<std::pair<SdkParamId, SdkParamValue>> m_values;
};

class ConnectorTest : public testing::Test {
protected:
    // getStatus answers at once with `result`; the status stream is kept for the test to feed.
    void answerStatusWith(std::int32_t result)
    {
        ON_CALL(*client, getStatus).WillByDefault([result](auto, StatusCallback callback) {
            calls::sdk::StatusNotification status;
            status.apiError = result;
            callback(status);
            return 1;
        });
    }
    void keepStreams(std::optional<calls::sdk::StatusNotification> first = fullStatus())
    {
        ON_CALL(*client, subscribeToStatusStream).WillByDefault([this, first](auto, StatusCallback callback) {
            streams.push_back(callback);
            if (first) {
                callback(*first);
            }
            return 2;
        });
    }
    void subscribed()
    {
        answerStatusWith(0);
        keepStreams();
        ASSERT_EQ(connector->connectToServer(kTimeout), Result::Success);
        ASSERT_EQ(connector->subscribeToStatus(kTimeout), Result::Success);
    }
    void streaming()
    {
        subscribed();
        streams.back()(fullStatus());
        ASSERT_EQ(connector->state(), State::Streaming);
    }
    std::vector<std::string> messages(const std::string& function = {}) const
    {
        std::vector<std::string> texts;
        for (const auto& record : capture.withCategory("RpcClientConnector")) {
            if (function.empty() || record.function == function) {
                texts.push_back(record.message);
            }
        }
        return texts;
    }

    static constexpr std::chrono::milliseconds kTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(kWait);

    Logger::ScopedRecordCapture capture;
    std::shared_ptr<testing::NiceMock<MockGrpcClient>> client = std::make_shared<testing::NiceMock<MockGrpcClient>>();
    std::shared_ptr<Calls::Native::LoggedUsers> loggedUsers = std::make_shared<Calls::Native::LoggedUsers>();
    std::shared_ptr<PostedEvents> controller = std::make_shared<PostedEvents>();
    std::shared_ptr<FakeTimer> timer = std::make_shared<FakeTimer>();
    std::shared_ptr<RecordingParams> params = std::make_shared<RecordingParams>();
    std::vector<StatusCallback> streams;
    std::shared_ptr<RpcClientConnector> connector =
        RpcClientConnector::create(client, loggedUsers, controller, timer, params, 1ms);
};

TEST_F(ConnectorTest, ConnectsWhenTheServiceAnswersItsStatus)
{
    answerStatusWith(0);
    EXPECT_CALL(*client, getStatus).Times(1);
    EXPECT_EQ(connector->connectToServer(kTimeout), Result::Success);
    EXPECT_EQ(connector->state(), State::Connected);
}

TEST_F(ConnectorTest, ThreeErrorAnswersFailAndLeaveItDisconnected)
{
    answerStatusWith(calls::sdk::result::ServiceFailure);
    EXPECT_CALL(*client, getStatus).Times(3);
    EXPECT_EQ(connector->connectToServer(kTimeout), Result::Failure);
    EXPECT_EQ(connector->state(), State::Disconnected);
    EXPECT_THAT(messages("operator()"),
                ElementsAre("getStatus failed, api result == 4", "getStatus failed, api result == 4",
                            "getStatus failed, api result == 4"));
}

TEST_F(ConnectorTest, AnUnansweredTryEndsTheConnectionAtOnceAndItsLateAnswerEndsNoLaterWait)
{
    StatusCallback late;
    EXPECT_CALL(*client, getStatus).Times(2).WillRepeatedly([&](auto, StatusCallback callback) {
        if (!late) {
            late = callback;
        }
        return 1;
    });
    EXPECT_EQ(connector->connectToServer(10ms), Result::Failure);
    EXPECT_THAT(messages(), ElementsAre("getStatus timed out!"));
    EXPECT_EQ(connector->state(), State::Disconnected);

    late(calls::sdk::StatusNotification{});
    EXPECT_EQ(connector->connectToServer(100ms), Result::Failure);
}

// The service has just reported its port: waiting before the first try would only delay the link.
TEST_F(ConnectorTest, TheFirstTryGoesOutAtOnce)
{
    // A pause longer than any wait of the test: only a first try without it can answer in time.
    auto patient = RpcClientConnector::create(client, loggedUsers, controller, timer, params, std::chrono::hours(1));
    answerStatusWith(0);
    EXPECT_CALL(*client, getStatus).Times(1);
    auto result = std::async(std::launch::async, [&] { return patient->connectToServer(kTimeout); });
    const bool answered = result.wait_for(kWait) == std::future_status::ready;
    if (!answered) {
        patient->disconnect();
    }
    ASSERT_TRUE(answered) << "the first try waited for the pause";
    EXPECT_EQ(result.get(), Result::Success);
}

// After a failed answer the next try waits for the pause, which a disconnect cuts short.
TEST_F(ConnectorTest, DisconnectDuringThePauseBetweenTriesStopsTheConnection)
{
    auto slow = RpcClientConnector::create(client, loggedUsers, controller, timer, params, kTimeout);
    auto firstTry = std::make_shared<std::promise<void>>();
    EXPECT_CALL(*client, getStatus).Times(1).WillOnce([firstTry](auto, StatusCallback callback) {
        calls::sdk::StatusNotification status;
        status.apiError = calls::sdk::result::ServiceFailure;
        callback(status);
        firstTry->set_value();
        return 1;
    });
    std::thread stopper([&] {
        firstTry->get_future().wait();
        slow->disconnect();
    });
    EXPECT_EQ(slow->connectToServer(kTimeout), Result::Stopped);
    stopper.join();
    EXPECT_EQ(slow->state(), State::Disconnected);
}

TEST_F(ConnectorTest, ConnectAndSubscribeRefuseTheWrongStateWithoutRequesting)
{
    EXPECT_CALL(*client, subscribeToStatusStream).Times(0);
    EXPECT_EQ(connector->subscribeToStatus(kTimeout), Result::Failure);
    EXPECT_THAT(messages(), ElementsAre("RpcClientConnector state is not correct!"));
    testing::Mock::VerifyAndClearExpectations(client.get());

    streaming();
    capture.clear();
    EXPECT_EQ(connector->subscribeToStatus(kTimeout), Result::Failure);
    EXPECT_EQ(connector->connectToServer(kTimeout), Result::Failure);
    EXPECT_THAT(messages(), ElementsAre("RpcClientConnector state is not correct!", "RpcClientConnector state is not correct!"));
}

TEST_F(ConnectorTest, FirstStatusIsAppliedInOrderAndTurnsTheConnectionFlagOn)
{
    auto first = fullStatus();
    first.microphonesV2 = std::vector<calls::sdk::MediaDeviceInfo>{{"m1", "Mic", "extra", 1, 0}, {"m2", "Mic 2", {}, 0, 1}};
    first.displayMode = calls::sdk::DisplayMode::Replicated;
    first.speakerVolume = calls::sdk::VolumeInfo{0, 100, 40, false};
    answerStatusWith(0);
    keepStreams(first);
    ASSERT_EQ(connector->connectToServer(kTimeout), Result::Success);
    ASSERT_EQ(connector->subscribeToStatus(kTimeout), Result::Success);
    EXPECT_EQ(connector->state(), State::Subscribed);

    std::vector<SdkParamId> order;
    for (const auto& [id, value] : params->values()) {
        order.push_back(id);
    }
    EXPECT_THAT(order,
                ElementsAre(SdkParamId::ServiceConnected, SdkParamId::CamerasSet, SdkParamId::MicrophonesSet,
                            SdkParamId::SpeakersSet, SdkParamId::MicrophonesSetV2, SdkParamId::DisplayMode,
                            SdkParamId::SpeakerVolume));
    EXPECT_EQ(
        params->last(SdkParamId::MicrophonesSetV2),
        SdkParamValue(std::vector<OvTypes::Calls::MediaDeviceInfo>{{"m1", "Mic", true, false}, {"m2", "Mic 2", false, true}}));
    EXPECT_EQ(params->last(SdkParamId::SpeakerVolume), SdkParamValue(OvTypes::Calls::SpeakerVolumeInfo{0, 100, 40, false}));
    EXPECT_THAT(loggedUsers->getUsers(), ElementsAre(OvTypes::ContactId(42), OvTypes::ContactId(7)));
    EXPECT_THAT(messages("updateStatus"),
                ElementsAre("Update logged users: '42, 7'", "Update cameras set: cam", "Update microphones set: mic",
                            "Update speakers set: speaker", "Update microphones set v2: 'm1, m2'", "Update displayMode: '1'",
                            "Update speaker volume: [0:40:100]; mute: false"));
    EXPECT_THAT(messages("processFirstResponse"), ElementsAre("processFirstResponse success!"));
}

struct FirstStatusCase {
    const char* name;
    std::function<void(calls::sdk::StatusNotification&)> spoil;
    const char* logged;
};

class RefusedFirstStatusTest : public ConnectorTest, public testing::WithParamInterface<FirstStatusCase> {};

TEST_P(RefusedFirstStatusTest, FailsTheSubscriptionAndLeavesItConnected)
{
    auto first = fullStatus();
    GetParam().spoil(first);
    answerStatusWith(0);
    keepStreams(first);
    ASSERT_EQ(connector->connectToServer(kTimeout), Result::Success);
    EXPECT_EQ(connector->subscribeToStatus(kTimeout), Result::Failure);
    EXPECT_EQ(connector->state(), State::Connected);
    EXPECT_THAT(messages("processFirstResponse"), ElementsAre(GetParam().logged));
    EXPECT_TRUE(loggedUsers->getUsers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Parts, RefusedFirstStatusTest,
    testing::Values(
        FirstStatusCase{"error", [](auto& status) { status.apiError = 4; }, "process first response failed(4). restart server"},
        FirstStatusCase{"health", [](auto& status) { status.health.reset(); }, "first StatusNotification is malformed"},
        FirstStatusCase{"users", [](auto& status) { status.loggedUsers.reset(); }, "first StatusNotification is malformed"},
        FirstStatusCase{"calls", [](auto& status) { status.activeCalls.reset(); }, "first StatusNotification is malformed"},
        FirstStatusCase{"mics", [](auto& status) { status.microphones.reset(); }, "first StatusNotification is malformed"},
        FirstStatusCase{"speakers", [](auto& status) { status.speakers.reset(); }, "first StatusNotification is malformed"},
        FirstStatusCase{"cameras", [](auto& status) { status.cameras.reset(); }, "first StatusNotification is malformed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectorTest, DisplayModeOneIsReplicatedAndEveryOtherByteIndividual)
{
    streaming();
    for (const auto& [received, mode] :
         std::vector<std::pair<std::uint8_t, OvTypes::Calls::DisplayMode>>{{0, OvTypes::Calls::DisplayMode::Individual},
                                                                           {1, OvTypes::Calls::DisplayMode::Replicated},
                                                                           {2, OvTypes::Calls::DisplayMode::Individual},
                                                                           {255, OvTypes::Calls::DisplayMode::Individual}}) {
        calls::sdk::StatusNotification status;
        status.displayMode = static_cast<calls::sdk::DisplayMode>(received);
        streams.back()(status);
        EXPECT_EQ(params->last(SdkParamId::DisplayMode), SdkParamValue(mode)) << int(received);
    }
}

TEST_F(ConnectorTest, EmptyListsAreStillWrittenAndLogEmpty)
{
    streaming();
    capture.clear();
    calls::sdk::StatusNotification status;
    status.cameras = std::vector<std::string>{};
    status.camerasV2 = std::vector<calls::sdk::MediaDeviceInfo>{};
    streams.back()(status);
    EXPECT_EQ(params->last(SdkParamId::CamerasSet), SdkParamValue(std::vector<std::string>{}));
    EXPECT_EQ(params->last(SdkParamId::CamerasSetV2), SdkParamValue(std::vector<OvTypes::Calls::MediaDeviceInfo>{}));
    EXPECT_THAT(messages("updateStatus"), ElementsAre("Update cameras set: ", "Update cameras set v2: ''"));
}

TEST_F(ConnectorTest, StreamTimeOutWhileStreamingReopensTheStreamAfterTheTimer)
{
    streaming();
    calls::sdk::StatusNotification expired;
    expired.apiError = calls::sdk::result::TimeToLiveExpired;
    streams.back()(expired);
    EXPECT_EQ(connector->state(), State::Connected);
    EXPECT_THAT(params->connected(), ElementsAre(true, false));
    // A status that comes while the stream is down is dropped.
    params->clear();
    streams.back()(fullStatus());
    EXPECT_TRUE(params->values().empty());

    ASSERT_TRUE(timer->fire());
    EXPECT_EQ(connector->state(), State::Subscribed);
    EXPECT_THAT(params->connected(), ElementsAre(true));
    EXPECT_EQ(streams.size(), 2u);
    EXPECT_TRUE(controller->events().empty());
}

TEST_F(ConnectorTest, StreamTimeOutBeforeTheFirstLaterStatusKeepsTheFlagOn)
{
    subscribed();
    calls::sdk::StatusNotification expired;
    expired.apiError = calls::sdk::result::TimeToLiveExpired;
    streams.back()(expired);
    EXPECT_THAT(params->connected(), ElementsAre(true));
    ASSERT_TRUE(timer->fire());
    EXPECT_THAT(params->connected(), ElementsAre(true, true));
}

TEST_F(ConnectorTest, FailedReopeningAfterATimeOutRestartsTheClient)
{
    streaming();
    calls::sdk::StatusNotification expired;
    expired.apiError = calls::sdk::result::TimeToLiveExpired;
    streams.back()(expired);
    auto refused = fullStatus();
    refused.apiError = calls::sdk::result::ServiceFailure;
    keepStreams(refused);
    ASSERT_TRUE(timer->fire());
    EXPECT_EQ(connector->state(), State::Connected);
    EXPECT_THAT(controller->events(), ElementsAre(Calls::Native::ServiceEvent::RestartRpcClient));
}

class BrokenStreamTest : public ConnectorTest, public testing::WithParamInterface<std::int32_t> {};

TEST_P(BrokenStreamTest, StoppedOrFailedServiceAsksForAClientRestart)
{
    streaming();
    calls::sdk::StatusNotification broken;
    broken.apiError = GetParam();
    streams.back()(broken);
    EXPECT_THAT(controller->events(), ElementsAre(Calls::Native::ServiceEvent::RestartRpcClient));
    EXPECT_EQ(connector->state(), State::Streaming);
    EXPECT_THAT(messages("onStatusNotification"),
                ElementsAre("process notification response with error(" + std::to_string(GetParam()) + ").",
                            "process notification response failed(" + std::to_string(GetParam()) + "). restart client"));
}

INSTANTIATE_TEST_SUITE_P(Codes, BrokenStreamTest,
                         testing::Values(calls::sdk::result::ServiceStopped, calls::sdk::result::ServiceFailure));

TEST_F(ConnectorTest, OtherErrorCodesAreOnlyLogged)
{
    streaming();
    calls::sdk::StatusNotification odd = fullStatus();
    odd.apiError = calls::sdk::result::InvalidRequest;
    params->clear();
    streams.back()(odd);
    EXPECT_TRUE(params->values().empty());
    EXPECT_TRUE(controller->events().empty());
    EXPECT_EQ(connector->state(), State::Streaming);
}

TEST_F(ConnectorTest, DisconnectTurnsTheFlagOffOnlyFromStreaming)
{
    subscribed();
    connector->disconnect();
    EXPECT_THAT(params->connected(), ElementsAre(true));
    params->clear();
    streaming();
    connector->disconnect();
    EXPECT_THAT(params->connected(), ElementsAre(true, false));
    EXPECT_EQ(connector->state(), State::Disconnected);
}

TEST(ConnectorConstructionTest, ChecksItsCollaboratorsInOrder)
{
    auto client = std::make_shared<testing::NiceMock<MockGrpcClient>>();
    auto users = std::make_shared<Calls::Native::LoggedUsers>();
    auto controller = std::make_shared<PostedEvents>();
    auto timer = std::make_shared<FakeTimer>();
    auto params = std::make_shared<RecordingParams>();
    std::weak_ptr<Application::States::IStateController> gone;
    EXPECT_THAT(checkMessage([&] { RpcClientConnector::create(nullptr, nullptr, gone, nullptr, nullptr, 1ms); }),
                testing::EndsWith("]: Not nullable pointer is null"));
    EXPECT_EQ(checkMessage([&] { RpcClientConnector::create(nullptr, users, controller, timer, params, 1ms); }),
              "RpcClientConnector: grpcClient is empty!");
    EXPECT_EQ(checkMessage([&] { RpcClientConnector::create(client, nullptr, controller, timer, params, 1ms); }),
              "RpcClientConnector: loggedUsers is empty!");
    EXPECT_EQ(checkMessage([&] { RpcClientConnector::create(client, users, controller, nullptr, params, 1ms); }),
              "RpcClientConnector: timer is empty!");
    EXPECT_EQ(checkMessage([&] { RpcClientConnector::create(client, users, gone, timer, params, 1ms); }),
              "RpcClientConnector: stateController is empty!");
}

} // namespace

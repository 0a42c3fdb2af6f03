#pragma once

// A call initiator over the test's own calls thread and a recording client, with mocked observers
// attached for one user.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "call_support.h"
#include "calls/call_initiator.h"
#include "messenger_mocks.h"

namespace CallsTest {

using Calls::OperationResult;
using SessionState = OvTypes::Calls::SessionState;

inline constexpr OvTypes::ContactId kUser{7};

constexpr OperationResult result(std::uint8_t code, Calls::StreamId streamId = -1) { return {code, 0, streamId}; }

// Results handed to callbacks, in order.
class ResultLog {
public:
    Calls::OperationCallback callback()
    {
        return [this](OperationResult result) { results.push_back(result); };
    }
    std::vector<OperationResult> results;
};

inline calls::sdk::CallNotification stateNotification(calls::sdk::CallState state, std::optional<std::string> callId = {},
                                                      std::optional<std::int64_t> errorCode = {})
{
    calls::sdk::CallNotification notification;
    notification.callId = std::move(callId);
    notification.errorCode = errorCode;
    notification.event = std::move(state);
    return notification;
}

inline calls::sdk::CallState sessionState(calls::sdk::CallSessionState value)
{
    calls::sdk::CallState state;
    state.sessionState = value;
    return state;
}

class InitiatorTest : public testing::Test {
protected:
    explicit InitiatorTest(Calls::Native::StaticConfig::ServiceType type = Calls::Native::StaticConfig::ServiceType::Main)
        : initiator(Calls::Native::CallInitiator::create(thread, client, stateStorage, notificationsStorage, stateController,
                                                         timers, type))
    {
        stateStorage->attachObserver(kUser, stateObserver, 1);
        notificationsStorage->attachObserver(kUser, notificationsObserver, 2);
    }

    void setRunning(bool running)
    {
        initiator->onServerStateChanged(running ? Calls::Native::ServiceState::Running : Calls::Native::ServiceState::Stopped);
        thread->drain();
    }

    // Starts a call to user 3 and answers it with `requestId`; the stream id it is followed by.
    Calls::StreamId startFollowedCall(const std::string& requestId = "req-1", OvTypes::ContactId user = kUser)
    {
        ResultLog log;
        const auto sent = initiator->callToUser(user, 3, {}, log.callback());
        EXPECT_EQ(sent.code, OperationResult::Success);
        calls::sdk::StartCallResponse response;
        response.requestId = requestId;
        client->callsToUser.back().answer(response);
        thread->drain();
        EXPECT_EQ(log.results.size(), 1u);
        return log.results.empty() ? -1 : log.results.front().streamId;
    }

    // Delivers a notification on the latest call stream (or the one given) and runs its task.
    void notify(const calls::sdk::CallNotification& notification, std::optional<std::size_t> stream = {})
    {
        client->callStreams.at(stream.value_or(client->callStreams.size() - 1)).answer(notification);
        thread->drain();
    }

    // A followed call that the service reports with its call id and request id in `state`.
    Calls::StreamId callInState(calls::sdk::CallSessionState state, const std::string& callId = "call-1")
    {
        const auto streamId = startFollowedCall();
        auto notification = stateNotification(sessionState(state), callId);
        notification.requestId = "req-1";
        notify(notification);
        return streamId;
    }

    std::shared_ptr<ManualCallsThread> thread = std::make_shared<ManualCallsThread>();
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
    std::shared_ptr<Calls::Native::CallStateStorage> stateStorage = std::make_shared<Calls::Native::CallStateStorage>();
    std::shared_ptr<Calls::Native::CallNotificationsStorage> notificationsStorage =
        std::make_shared<Calls::Native::CallNotificationsStorage>();
    std::shared_ptr<RecordingStateController> stateController = std::make_shared<RecordingStateController>();
    std::shared_ptr<FakeTimerFactory> timers = std::make_shared<FakeTimerFactory>();
    std::shared_ptr<testing::NiceMock<MockCallStateObserver>> stateObserver =
        std::make_shared<testing::NiceMock<MockCallStateObserver>>();
    std::shared_ptr<testing::NiceMock<MockCallNotificationsObserver>> notificationsObserver =
        std::make_shared<testing::NiceMock<MockCallNotificationsObserver>>();
    std::shared_ptr<Calls::Native::CallInitiator> initiator;
};

} // namespace CallsTest

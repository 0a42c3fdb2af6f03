#pragma once

// A data provider over the test's own calls thread and a recording client, with a mocked provider
// of the messenger ready to register.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "call_support.h"
#include "calls/rpc_data_provider.h"
#include "messenger_mocks.h"

namespace CallsTest {

class AppKeyConstants final : public Calls::Native::StaticConfig::IConstantsProvider {
public:
    std::string_view appKey() const override { return "APPKEY"; }
};

// Knows the user of one call.
class OneCallUsers final : public Calls::IUserIdProvider {
public:
    std::optional<OvTypes::ContactId> getUserIdByCallId(std::string_view callId) const override
    {
        return callId == "call-1" ? std::optional(OvTypes::ContactId{7}) : std::nullopt;
    }
};

inline calls::sdk::DataNotification failure(std::int32_t error)
{
    calls::sdk::DataNotification notification;
    notification.error = error;
    return notification;
}

inline calls::sdk::DataNotification request(calls::sdk::DataRequest value)
{
    calls::sdk::DataNotification notification;
    notification.request = std::move(value);
    return notification;
}

class DataProviderTest : public testing::Test {
protected:
    std::shared_ptr<Calls::Native::RpcDataProvider> make()
    {
        return Calls::Native::RpcDataProvider::create(thread, std::make_shared<AppKeyConstants>(), client, stateController,
                                                      storage, std::make_shared<OneCallUsers>(), timer);
    }

    // Delivers a notification on the latest data channel, from the RPC library's thread.
    void deliver(const calls::sdk::DataNotification& notification)
    {
        client->dataChannels.back().answer(notification);
        thread->drain();
    }

    std::shared_ptr<ManualCallsThread> thread = std::make_shared<ManualCallsThread>();
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
    std::shared_ptr<RecordingStateController> stateController = std::make_shared<RecordingStateController>();
    std::shared_ptr<Calls::Native::CallNotificationsStorage> storage =
        std::make_shared<Calls::Native::CallNotificationsStorage>();
    std::shared_ptr<FakeTimer> timer = std::make_shared<FakeTimer>();
    std::shared_ptr<testing::NiceMock<MockCallsDataProvider>> provider =
        std::make_shared<testing::NiceMock<MockCallsDataProvider>>();
    std::shared_ptr<Calls::Native::RpcDataProvider> dataProvider = make();
};

} // namespace CallsTest

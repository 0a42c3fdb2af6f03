#include "core/types/event_hub.h"

#include "log_capture.h"

#include <gtest/gtest.h>

namespace {

struct Engine {};
struct CallInitSuccess {
    int id = 0;
};
struct EndOfCall {};
struct CallOnHoldStateChanged {
    bool onHold = false;
};

using Hub = calls::common::EventHub<Engine, CallInitSuccess, EndOfCall, CallOnHoldStateChanged>;

TEST(EventHub, TakesTheOwnerOverAndStartsWithoutSubscribers)
{
    const auto engine = std::make_shared<Engine>();
    std::weak_ptr<Engine> owner = engine;
    LogCapture log;
    Hub hub(std::move(owner), 0x1234);

    EXPECT_TRUE(owner.expired());
    EXPECT_EQ(hub.owner().lock(), engine);
    EXPECT_EQ(hub.creatorValue(), 0x1234u);
    EXPECT_TRUE(hub.signal<CallInitSuccess>().empty());
    EXPECT_TRUE(hub.signal<EndOfCall>().empty());
    EXPECT_TRUE(hub.signal<CallOnHoldStateChanged>().empty());

    hub.signal<CallInitSuccess>()(std::make_shared<CallInitSuccess>());
    EXPECT_EQ(log.text(), "");
}

TEST(EventHub, SignalsAreIndependent)
{
    Hub hub(std::weak_ptr<Engine>{}, 0);
    std::vector<int> received;
    hub.signal<CallInitSuccess>().connect([&](std::shared_ptr<CallInitSuccess> event) { received.push_back(event->id); });
    EXPECT_EQ(hub.signal<CallInitSuccess>().num_slots(), 1u);
    EXPECT_TRUE(hub.signal<EndOfCall>().empty());

    hub.signal<EndOfCall>()(std::make_shared<EndOfCall>());
    hub.signal<CallInitSuccess>()(std::make_shared<CallInitSuccess>(CallInitSuccess{7}));
    EXPECT_EQ(received, std::vector<int>{7});
}

TEST(EventHub, CallbackLogLine)
{
    LogCapture log;
    calls::common::logCallingCallback("calls::events::CallInitSuccess", "internal");
    EXPECT_EQ(log.text(), "debug Calling 'calls::events::CallInitSuccess' internal callback\n");
}

} // namespace

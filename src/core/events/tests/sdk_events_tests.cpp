#include "core/events/calls_event_dispatcher.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace {

using namespace std::chrono_literals;
using calls::common::TaskExecutor;
using calls::common::TaskThread;
namespace events = calls::events;
using Types = calls::EventDispatcher::EventTypes;

template <std::size_t N>
using At = std::tuple_element_t<N - 1, Types>;

struct Engine {};

TEST(CoreEventsTest, TheDispatcherCarriesTheEventTypesInTheirFixedOrder)
{
    static_assert(std::tuple_size_v<Types> == 71);
    static_assert(std::is_same_v<At<1>, events::CallInitSuccess>);
    static_assert(std::is_same_v<At<9>, events::EndOfCall>);
    static_assert(std::is_same_v<At<18>, events::ParticipantUpdateBatch>);
    static_assert(std::is_same_v<At<36>, events::JoinLinkChanged>);
    static_assert(std::is_same_v<At<51>, events::VuradadEventTransmissionResult>);
    static_assert(std::is_same_v<At<52>, events::DataChannelReset>);
    static_assert(std::is_same_v<At<61>, events::RTCAggregatedStatsReady>);
    static_assert(std::is_same_v<At<71>, events::CallOnHoldStateChanged>);
    std::set<std::string> names;
    std::apply(
        [&](const auto&... event) { (names.insert(calls::EventDispatcher::typeName<std::decay_t<decltype(event)>>()), ...); },
        Types{});
    EXPECT_EQ(names.size(), 71u);
    EXPECT_TRUE(names.count("calls::events::ScreencastStateChanged"));
}

TEST(CoreEventsTest, EveryTypeIsDeliveredWithItsFullNameOnTheChosenThread)
{
    auto manager = std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
    TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager));
    DefaultLogCapture log;
    {
        auto engine = std::make_shared<Engine>();
        calls::CoreEventDispatcher<Engine> dispatcher(engine, TaskExecutor::getInstanceRef());
        std::atomic<int> delivered{0};
        auto subscribeAll = [&](const auto&... event) {
            (dispatcher.subscribe<std::decay_t<decltype(event)>>(TaskThread::external,
                                                                 [&](const std::decay_t<decltype(event)>&) { ++delivered; }),
             ...);
        };
        std::apply(subscribeAll, Types{});
        std::apply([&](const auto&... event) { (dispatcher.publish<std::decay_t<decltype(event)>>(), ...); }, Types{});
        std::promise<void> done;
        TaskExecutor::getInstanceRef().post(TaskThread::external, [&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
        EXPECT_EQ(delivered, 71);
    }
    TaskExecutor::closeInstance();
    TaskExecutor::resetInstance();
    EXPECT_TRUE(log.contains("debug Calling 'calls::events::EndOfCall' external callback\n"));
    EXPECT_TRUE(log.contains("debug Calling 'calls::events::CallOnHoldStateChanged' external callback\n"));
    EXPECT_EQ(log.count(" external callback\n"), 71u);
}

TEST(CoreEventsTest, AFreshParticipantUpdateIsGoodCalledAndNetworkOk)
{
    const events::ParticipantUpdated update;
    EXPECT_EQ(update.networkQuality, 2);
    EXPECT_EQ(update.state, 1);
    EXPECT_TRUE(update.networkOk);
    EXPECT_FALSE(update.roomIdSet);
    EXPECT_TRUE(update.key.isEmpty());
    EXPECT_EQ(update.muteStates, calls::MuteStates{});
}

TEST(CoreEventsTest, ABatchOwnsItsUpdatesAndReportsAnIndexPastTheEnd)
{
    events::ParticipantUpdateBatch batch;
    EXPECT_TRUE(batch.empty());
    batch.reserve(2);
    events::ParticipantUpdated first;
    first.key = calls::ParticipantKeyInternal{};
    first.handUp = true;
    batch.add(first);
    batch.add(events::ParticipantUpdated{});
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_TRUE(batch[0].handUp);

    events::ParticipantUpdateBatch copy = batch;
    events::ParticipantUpdateBatch moved = std::move(batch);
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_NE(&copy[0], &moved[0]);
    EXPECT_TRUE(batch.empty());

    DefaultLogCapture log;
    const auto& past = moved[2];
    EXPECT_FALSE(past.handUp);
    EXPECT_EQ(log.count("critical Assertion 'i < size()' failed"), 1u);
}

TEST(CoreEventsTest, TopologyStatesHaveTheirNamesAndUnknownBeyond)
{
    using calls::transport::TopologyState;
    const std::pair<TopologyState, std::string_view> states[] = {
        {TopologyState::UNKNOWN, "UNKNOWN"},     {TopologyState::CONNECTING, "CONNECTING"},
        {TopologyState::CONNECTED, "CONNECTED"}, {TopologyState::DISCONNECTING, "DISCONNECTING"},
        {TopologyState::FAILED, "FAILED"},       {TopologyState::TIMED_OUT, "TIMED_OUT"},
        {TopologyState{6}, "UNKNOWN"},           {TopologyState{-1}, "UNKNOWN"},
    };
    for (const auto& [state, name] : states)
        EXPECT_EQ(calls::transport::toString(state), name) << static_cast<int>(state);
}

} // namespace

#include "core/events/event_dispatcher.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace calls::events {
struct Ping {
    int publisher = 0;
    int sequence = 0;
};
struct Pong {};
} // namespace calls::events

namespace {

using namespace std::chrono_literals;
using calls::common::TaskExecutor;
using calls::common::TaskThread;
using calls::events::Ping;
using calls::events::Pong;

constexpr auto kBound = 10s;

struct Engine {};
using Dispatcher = calls::common::EventDispatcher<Engine, Ping, Pong>;

class EventDispatcherTest : public testing::Test {
protected:
    ~EventDispatcherTest() override
    {
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
    }

    static void drain(TaskThread thread)
    {
        std::promise<void> done;
        TaskExecutor::getInstanceRef().post(thread, [&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(kBound), std::future_status::ready);
    }

    std::shared_ptr<foundation::execution::ExecutionContextManager<>> manager =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
    // The executor exists before the dispatcher that refers to it.
    bool executorCreated = [this] {
        TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager));
        return true;
    }();
    std::shared_ptr<Engine> engine = std::make_shared<Engine>();
    Dispatcher dispatcher{engine, TaskExecutor::getInstanceRef()};
};

} // namespace

TEST_F(EventDispatcherTest, FourPublishersKeepTheirOrderAndShareOneEventPerPublication)
{
    std::mutex mutex;
    std::map<int, std::vector<int>> seen;
    std::vector<const Ping*> internalObjects;
    std::vector<const Ping*> externalObjects;
    dispatcher.subscribe<Ping>(TaskThread::internal, [&](const Ping& ping) {
        std::lock_guard lock(mutex);
        seen[ping.publisher].push_back(ping.sequence);
        internalObjects.push_back(&ping);
    });
    dispatcher.subscribe<Ping>(TaskThread::external, [&](const Ping& ping) {
        std::lock_guard lock(mutex);
        externalObjects.push_back(&ping);
    });
    constexpr int kEach = 500;
    std::vector<std::thread> publishers;
    std::vector<std::shared_ptr<Ping>> keep;
    std::mutex keepMutex;
    for (int publisher = 0; publisher < 4; ++publisher) {
        publishers.emplace_back([&, publisher] {
            for (int sequence = 0; sequence < kEach; ++sequence) {
                auto event = std::make_shared<Ping>(Ping{publisher, sequence});
                {
                    std::lock_guard lock(keepMutex);
                    keep.push_back(event);
                }
                dispatcher.publish(event);
            }
        });
    }
    for (auto& publisher : publishers)
        publisher.join();
    drain(TaskThread::internal);
    drain(TaskThread::external);
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [publisher, sequences] : seen) {
        ASSERT_EQ(sequences.size(), static_cast<std::size_t>(kEach)) << publisher;
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(sequences[i], i) << publisher;
    }
    auto sorted = [](std::vector<const Ping*> objects) {
        std::sort(objects.begin(), objects.end());
        return objects;
    };
    EXPECT_EQ(sorted(internalObjects), sorted(externalObjects));
}

TEST_F(EventDispatcherTest, AnExpiredOwnerGetsNothingButTheDeliveryIsLogged)
{
    DefaultLogCapture log;
    std::atomic<int> calls{0};
    dispatcher.subscribe<Pong>(TaskThread::internal, [&](const Pong&) { ++calls; });
    engine.reset();
    dispatcher.publish<Pong>();
    drain(TaskThread::internal);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.contains("debug Calling 'calls::events::Pong' internal callback"));
}

TEST_F(EventDispatcherTest, NothingHappensWithoutSubscribers)
{
    DefaultLogCapture log;
    auto event = std::make_shared<Pong>();
    std::weak_ptr<Pong> watch = event;
    dispatcher.publish(std::move(event));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(log.text(), "");
}

TEST_F(EventDispatcherTest, ImmediateRunsInsidePublishAndMayPublishAgain)
{
    std::vector<int> order;
    dispatcher.subscribe<Ping>(TaskThread::immediate, [&](const Ping& ping) {
        order.push_back(ping.sequence);
        // The signal holds no lock while its slots run.
        if (ping.sequence == 1)
            dispatcher.publish<Ping>(Ping{0, 2});
    });
    dispatcher.publish<Ping>(Ping{0, 1});
    order.push_back(3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(EventDispatcherTest, AThrowingHandlerIsLoggedAndLaterEventsArrive)
{
    DefaultLogCapture log;
    std::vector<int> delivered;
    dispatcher.subscribe<Ping>(TaskThread::external, [&](const Ping& ping) {
        if (ping.sequence == 0)
            throw std::runtime_error("boom");
        delivered.push_back(ping.sequence);
    });
    dispatcher.publish<Ping>(Ping{0, 0});
    dispatcher.publish<Ping>(Ping{0, 1});
    drain(TaskThread::external);
    EXPECT_EQ(delivered, std::vector<int>{1});
    EXPECT_EQ(log.count("error On 'calls::events::Ping' external callback: boom"), 1u);
}

TEST_F(EventDispatcherTest, ClosingWithQueuedDeliveriesDoesNotHang)
{
    std::promise<void> started;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> handled{0};
    dispatcher.subscribe<Ping>(TaskThread::internal, [&, released](const Ping& ping) {
        if (ping.sequence == 0) {
            started.set_value();
            released.wait();
        }
        ++handled;
    });
    for (int i = 0; i < 100; ++i)
        dispatcher.publish<Ping>(Ping{0, i});
    ASSERT_EQ(started.get_future().wait_for(kBound), std::future_status::ready);
    auto closed = std::async(std::launch::async, [] { TaskExecutor::closeInstance(); });
    release.set_value();
    ASSERT_EQ(closed.wait_for(kBound), std::future_status::ready);
    // Published after the close: dropped without running.
    dispatcher.publish<Ping>(Ping{0, 100});
    EXPECT_LT(handled.load(), 101);
}

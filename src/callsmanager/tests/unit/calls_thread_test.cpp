#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "calls_thread_producer.h"
#include "calls_thread_scheduler.h"
#include "foundation/event.h"
#include "fakes.h"
#include "foundation/guarded_shared_from_this.h"
#include "platform/logger_records.h"

namespace {

using namespace CallsTest;
using Calls::Native::CallsThreadScheduler;
using testing::ElementsAre;

// Runs `work` on the calls thread and waits for it.
template <class Work>
void onCallsThread(CallsThreadScheduler& scheduler, Work work)
{
    std::promise<void> done;
    scheduler.invokeInCallsThread([&] {
        work();
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(kWait), std::future_status::ready);
}

TEST(CallsThreadSchedulerTest, TasksFromSeveralThreadsRunOnOneThreadInEachPostersOrder)
{
    CallsThreadScheduler scheduler;
    std::mutex mutex;
    std::map<int, std::vector<int>> seen;
    std::set<std::thread::id> threads;
    std::vector<std::thread> posters;
    for (int poster = 0; poster < 3; ++poster) {
        posters.emplace_back([&, poster] {
            for (int task = 0; task < 20; ++task) {
                scheduler.invokeInCallsThread([&, poster, task] {
                    std::lock_guard lock(mutex);
                    seen[poster].push_back(task);
                    threads.insert(std::this_thread::get_id());
                });
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    scheduler.stop();
    ASSERT_EQ(threads.size(), 1u);
    for (int poster = 0; poster < 3; ++poster) {
        ASSERT_EQ(seen[poster].size(), 20u);
        EXPECT_TRUE(std::is_sorted(seen[poster].begin(), seen[poster].end()));
    }
}

TEST(CallsThreadSchedulerTest, DispatchOnTheCallsThreadRunsNestedWhileInvokeQueuesBehind)
{
    CallsThreadScheduler scheduler;
    Journal journal;
    onCallsThread(scheduler, [&] {
        scheduler.invokeInCallsThread([&] { journal.add("invoked"); });
        scheduler.dispatchToCallsThread([&] { journal.add("dispatched"); });
        journal.add("after");
    });
    scheduler.stop();
    EXPECT_THAT(journal.entries(), ElementsAre("dispatched", "after", "invoked"));
}

TEST(CallsThreadSchedulerTest, StopRunsWhatIsQueuedAndLaterTasksAreDroppedSilently)
{
    CallsThreadScheduler scheduler;
    std::promise<void> release;
    scheduler.invokeInCallsThread([released = release.get_future().share()] { released.wait(); });
    std::atomic<int> ran{0};
    for (int task = 0; task < 10; ++task) {
        scheduler.invokeInCallsThread([&] { ++ran; });
    }
    release.set_value();
    scheduler.stop();
    EXPECT_EQ(ran.load(), 10);
    scheduler.invokeInCallsThread([&] { ++ran; });
    scheduler.dispatchToCallsThread([&] { ++ran; });
    scheduler.stop();
    EXPECT_EQ(ran.load(), 10);
}

TEST(CallsThreadSchedulerTest, IsCallsThreadOnlyInsideTasksAndNowhereAfterStop)
{
    CallsThreadScheduler scheduler;
    bool inside = false;
    onCallsThread(scheduler, [&] { inside = scheduler.isCallsThread(); });
    EXPECT_TRUE(inside);
    EXPECT_FALSE(scheduler.isCallsThread());
    scheduler.stop();
    EXPECT_FALSE(scheduler.isCallsThread());
}

TEST(CallsThreadSchedulerTest, ThrowingTaskIsLoggedAndTheNextStillRuns)
{
    Logger::ScopedRecordCapture capture;
    CallsThreadScheduler scheduler;
    scheduler.invokeInCallsThread([] { throw std::runtime_error("task failed"); });
    bool next = false;
    onCallsThread(scheduler, [&] { next = true; });
    EXPECT_TRUE(next);
    const auto records = capture.withCategory("FunctionalTask");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "task failed");
    EXPECT_THROW(scheduler.invokeInCallsThread({}), Utilities::CheckException);
}

// A component of the calls thread, for the mixin's two operations.
class Component final : public Utilities::GuardedSharedFromThis<Component>, public Calls::CallsThreadProducerMixin<Component> {
public:
    static std::shared_ptr<Component> create(std::shared_ptr<Calls::ICallsThreadScheduler> scheduler)
    {
        return createShared(std::move(scheduler));
    }
    Component(std::shared_ptr<Calls::ICallsThreadScheduler> scheduler, CreateGuard)
        : CallsThreadProducerMixin(std::move(scheduler))
    {
    }
    using CallsThreadProducerMixin::inCallsThread;
    using CallsThreadProducerMixin::inCallsThreadCallback;
};

TEST(CallsThreadProducerTest, EmptySchedulerIsRefusedWithTheNotNullableText)
{
    try {
        Component::create(nullptr);
        FAIL() << "accepted an empty scheduler";
    } catch (const Utilities::CheckException& error) {
        EXPECT_THAT(error.what(), testing::EndsWith("]: Not nullable pointer is null"));
    }
}

TEST(CallsThreadProducerTest, CallbackWithOwnerRunsOnTheCallsThreadOnlyWhileTheOwnerLives)
{
    auto scheduler = std::make_shared<CallsThreadScheduler>();
    auto component = Component::create(scheduler);
    Journal journal;
    auto callback = component->inCallsThreadCallback<int, std::string>(
        Calls::Utils::NonMovable{[&, scheduler](const std::shared_ptr<Component>&, int number, const std::string& text) {
            journal.add(std::to_string(number) + text + (scheduler->isCallsThread() ? " on calls thread" : ""));
        }});
    callback(1, "a");
    std::thread([&] { callback(2, "b"); }).join();
    onCallsThread(*scheduler, [] {});
    component.reset();
    callback(3, "c");
    onCallsThread(*scheduler, [] {});
    scheduler->stop();
    EXPECT_THAT(journal.entries(), ElementsAre("1a on calls thread", "2b on calls thread"));
}

TEST(CallsThreadProducerTest, CallbackWithoutOwnerRunsAfterTheOwnerIsGone)
{
    auto scheduler = std::make_shared<CallsThreadScheduler>();
    auto component = Component::create(scheduler);
    std::promise<int> received;
    auto callback = component->inCallsThreadCallback<int>([&](int number) { received.set_value(number); });
    component.reset();
    callback(5);
    auto value = received.get_future();
    ASSERT_EQ(value.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(value.get(), 5);
    scheduler->stop();
}

TEST(CallsThreadProducerTest, WorkPostedForAComponentReleasedBeforeItRunsDoesNothing)
{
    auto scheduler = std::make_shared<CallsThreadScheduler>();
    auto component = Component::create(scheduler);
    std::promise<void> release;
    scheduler->invokeInCallsThread([released = release.get_future().share()] { released.wait(); });
    bool ran = false;
    component->inCallsThread([&](const std::shared_ptr<Component>&) { ran = true; });
    component.reset();
    release.set_value();
    scheduler->stop();
    EXPECT_FALSE(ran);
}

TEST(EventTest, WaitForConsumesTheSignalAndSignalsDoNotCount)
{
    auto event = Utilities::CreateEvent();
    EXPECT_FALSE(event->wait_for(0ms));
    event->set();
    EXPECT_TRUE(event->wait_for(0ms));
    EXPECT_FALSE(event->wait_for(0ms));
    event->set();
    event->set();
    event->wait();
    EXPECT_FALSE(event->wait_for(0ms));
}

TEST(EventTest, SetFromAnotherThreadWakesTheWaiter)
{
    auto event = Utilities::CreateEvent();
    std::thread setter([&] { event->set(); });
    EXPECT_TRUE(event->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(kWait)));
    setter.join();
}

} // namespace

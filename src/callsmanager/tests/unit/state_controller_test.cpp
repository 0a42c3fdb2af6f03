#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "fakes.h"
#include "platform/logger_records.h"
#include "states/base_state.h"
#include "states/state_controller.h"
#include "states/task_queue.h"

namespace {

using namespace CallsTest;
using Application::States::BaseState;
using Application::States::EventId;
using Application::States::IState;
using Application::States::IStateObserver;
using Application::States::StateId;
using testing::ElementsAre;

constexpr EventId kGo{7};
constexpr EventId kBack{8};

// A state that writes its entries and exits into a journal, and can be made to throw on entry.
class JournalState final : public BaseState {
public:
    JournalState(StateId id, std::string name, Journal& journal)
        : BaseState(id, name)
        , m_name(std::move(name))
        , m_journal(journal)
    {
    }
    void onEnter() override
    {
        m_journal.add(m_name + ".enter");
        if (throwOnEnter) {
            throw std::runtime_error("entry failed");
        }
    }
    void onExit() override { m_journal.add(m_name + ".exit"); }

    bool throwOnEnter = false;

private:
    std::string m_name;
    Journal& m_journal;
};

class JournalObserver final : public IStateObserver {
public:
    explicit JournalObserver(Journal& journal, std::string name = "observer")
        : m_journal(journal)
        , m_name(std::move(name))
    {
    }
    void onEnterState(StateId state, EventId event) override
    {
        m_journal.add(m_name + ".enterState." + std::to_string(static_cast<int>(state)) + "." +
                      std::to_string(static_cast<int>(event)));
        if (throwOnEnter) {
            throw std::runtime_error("observer failed");
        }
    }
    void onLeaveState(StateId state) override
    {
        m_journal.add(m_name + ".leaveState." + std::to_string(static_cast<int>(state)));
    }

    bool throwOnEnter = false;

private:
    Journal& m_journal;
    std::string m_name;
};

class StateControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        a = std::make_shared<JournalState>(StateId{1}, "A", journal);
        b = std::make_shared<JournalState>(StateId{2}, "B", journal);
        a->addTransition(kGo, b);
        b->addTransition(kBack, a);
        controller->addObserver(observer);
    }

    bool hasRecord(const std::string& text) const
    {
        for (const auto& record : capture.records()) {
            if (record.message == text) {
                return true;
            }
        }
        return false;
    }

    Logger::ScopedRecordCapture capture;
    Journal journal;
    std::shared_ptr<JournalState> a;
    std::shared_ptr<JournalState> b;
    std::shared_ptr<JournalObserver> observer = std::make_shared<JournalObserver>(journal);
    std::shared_ptr<Application::States::IStateController> controller = Application::States::CreateStateController();
};

TEST_F(StateControllerTest, InitialEntryIsAnnouncedWithEventZeroAndNoLeave)
{
    controller->setInitialState(a);
    controller->start();
    controller->wait();
    EXPECT_THAT(journal.entries(), ElementsAre("A.enter", "observer.enterState.1.0"));
    EXPECT_TRUE(hasRecord("Initial state: A"));
}

TEST_F(StateControllerTest, TransitionEntersAndAnnouncesTheNewStateBeforeLeavingTheOld)
{
    controller->setInitialState(a);
    controller->start();
    controller->processEvent(kGo);
    controller->wait();
    EXPECT_THAT(journal.entries(),
                ElementsAre("A.enter", "observer.enterState.1.0", "B.enter", "observer.enterState.2.7", "A.exit",
                            "observer.leaveState.1"));
    EXPECT_TRUE(hasRecord("Switch to state: B, with event: 7"));
}

TEST_F(StateControllerTest, EventsWithoutInitialStateOrTransitionAreDroppedWithTheirRecords)
{
    controller->processEvent(kGo);
    controller->start();
    controller->wait();
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(capture.records().size(), 2u);
    EXPECT_TRUE(hasRecord("Initial state not set"));

    controller->setInitialState(a);
    controller->processEvent(kBack);
    controller->wait();
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_TRUE(hasRecord("No transition, current state: A, event 8"));
}

TEST_F(StateControllerTest, TransitionToDestroyedStateIsRefusedAndTheStateStays)
{
    auto gone = std::make_shared<JournalState>(StateId{3}, "Gone", journal);
    auto c = std::make_shared<JournalState>(StateId{4}, "C", journal);
    c->addTransition(kGo, gone);
    gone.reset();
    controller->setInitialState(c);
    controller->processEvent(kGo);
    controller->processEvent(kGo);
    controller->wait();
    EXPECT_TRUE(hasRecord("Bad transition, current state: C, event 7"));
    EXPECT_TRUE(hasRecord("No transition, current state: C, event 7"));
    EXPECT_TRUE(journal.entries().empty());
}

TEST_F(StateControllerTest, FirstTransitionForAnEventWinsAndAStateCannotLeadToItself)
{
    auto c = std::make_shared<JournalState>(StateId{4}, "C", journal);
    a->addTransition(kGo, c);
    a->addTransition(kBack, a);
    EXPECT_TRUE(hasRecord("No transition created to same state"));
    EXPECT_EQ(a->onEvent(kGo), b);
    EXPECT_EQ(a->onEvent(kBack), nullptr);
}

TEST_F(StateControllerTest, ThrowingEntryKeepsTheOldStateUnexitedAndUnannounced)
{
    b->throwOnEnter = true;
    controller->setInitialState(a);
    controller->start();
    controller->processEvent(kGo);
    controller->wait();
    EXPECT_THAT(journal.entries(), ElementsAre("A.enter", "observer.enterState.1.0", "B.enter"));
    const auto failures = capture.withCategory("Failed to process event");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].message, "entry failed");

    // A is still current: its own transition is taken.
    b->throwOnEnter = false;
    journal.clear();
    controller->processEvent(kGo);
    controller->wait();
    EXPECT_THAT(journal.entries(), ElementsAre("B.enter", "observer.enterState.2.7", "A.exit", "observer.leaveState.1"));
}

TEST_F(StateControllerTest, ThrowingObserverEndsTheNotificationAndAbortsTheStep)
{
    auto second = std::make_shared<JournalObserver>(journal, "second");
    controller->addObserver(second);
    observer->throwOnEnter = true;
    controller->setInitialState(a);
    controller->processEvent(kGo);
    controller->wait();
    EXPECT_THAT(journal.entries(), ElementsAre("B.enter", "observer.enterState.2.7"));
    EXPECT_EQ(capture.withCategory("Failed to process event").size(), 1u);
}

TEST_F(StateControllerTest, ExpiredObserversAreSkippedAndTheOthersKeepTheirOrder)
{
    auto second = std::make_shared<JournalObserver>(journal, "second");
    auto third = std::make_shared<JournalObserver>(journal, "third");
    controller->addObserver(second);
    controller->addObserver(third);
    controller->addObserver(second);
    second.reset();
    controller->setInitialState(a);
    controller->processEvent(kGo);
    controller->wait();
    EXPECT_THAT(journal.entries(),
                ElementsAre("B.enter", "observer.enterState.2.7", "third.enterState.2.7", "A.exit", "observer.leaveState.1",
                            "third.leaveState.1"));
}

// Posts an event from its own entry: the event is processed after the step that entered it.
class ChainingState final : public BaseState {
public:
    ChainingState(std::weak_ptr<Application::States::IStateController> controller, Journal& journal)
        : BaseState(StateId{5}, "Chaining")
        , m_controller(std::move(controller))
        , m_journal(journal)
    {
    }
    void onEnter() override
    {
        m_controller.lock()->processEvent(kBack);
        m_journal.add("Chaining.enter");
    }

private:
    std::weak_ptr<Application::States::IStateController> m_controller;
    Journal& m_journal;
};

TEST_F(StateControllerTest, EventPostedByAnEntryRunsAfterThatStep)
{
    auto chaining = std::make_shared<ChainingState>(controller, journal);
    a->addTransition(EventId{9}, chaining);
    chaining->addTransition(kBack, a);
    controller->setInitialState(a);
    controller->processEvent(EventId{9});
    controller->wait();
    controller->wait();
    EXPECT_THAT(journal.entries(),
                ElementsAre("Chaining.enter", "observer.enterState.5.9", "A.exit", "observer.leaveState.1", "A.enter",
                            "observer.enterState.1.8", "observer.leaveState.5"));
}

TEST_F(StateControllerTest, EventsFromSeveralThreadsAreProcessedOneAtATime)
{
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> steps{0};
    class CountingState final : public BaseState {
    public:
        CountingState(StateId id, std::atomic<int>& inside, std::atomic<int>& overlaps, std::atomic<int>& steps)
            : BaseState(id, "Counting")
            , m_inside(inside)
            , m_overlaps(overlaps)
            , m_steps(steps)
        {
        }
        void onEnter() override
        {
            if (m_inside.fetch_add(1) != 0) {
                ++m_overlaps;
            }
            std::this_thread::yield();
            m_inside.fetch_sub(1);
            ++m_steps;
        }

    private:
        std::atomic<int>& m_inside;
        std::atomic<int>& m_overlaps;
        std::atomic<int>& m_steps;
    };
    auto x = std::make_shared<CountingState>(StateId{10}, inside, overlaps, steps);
    auto y = std::make_shared<CountingState>(StateId{11}, inside, overlaps, steps);
    x->addTransition(kGo, y);
    y->addTransition(kGo, x);
    controller->setInitialState(x);
    std::vector<std::thread> senders;
    for (int sender = 0; sender < 4; ++sender) {
        senders.emplace_back([&] {
            for (int event = 0; event < 50; ++event) {
                controller->processEvent(kGo);
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    controller->wait();
    EXPECT_EQ(steps.load(), 200);
    EXPECT_EQ(overlaps.load(), 0);
}

// A machine that is itself a state of another: events its parent has no transition for go to it.
class NestedMachine final : public Application::States::StateController, public BaseState {
public:
    NestedMachine()
        : StateController(TaskQueue::createTaskQueue())
        , BaseState(StateId{20}, "Nested")
    {
    }
};

TEST_F(StateControllerTest, NestedMachineGetsTheParentsQueueObserversAndUnhandledEvents)
{
    auto nested = std::make_shared<NestedMachine>();
    auto x = std::make_shared<JournalState>(StateId{21}, "X", journal);
    auto y = std::make_shared<JournalState>(StateId{22}, "Y", journal);
    x->addTransition(kBack, y);
    nested->setInitialState(x);
    a->addTransition(EventId{9}, nested);
    controller->setInitialState(a);
    controller->start();
    controller->processEvent(EventId{9});
    controller->processEvent(kBack);
    controller->wait();
    EXPECT_THAT(journal.entries(),
                ElementsAre("A.enter", "observer.enterState.1.0", "observer.enterState.20.9", "A.exit", "observer.leaveState.1",
                            "Y.enter", "observer.enterState.22.8", "X.exit", "observer.leaveState.21"));
}

TEST(BaseStateTest, BoundStatesAreEveryReachableStateOnceAndEndOnCycles)
{
    Journal journal;
    auto a = std::make_shared<JournalState>(StateId{1}, "A", journal);
    auto b = std::make_shared<JournalState>(StateId{2}, "B", journal);
    auto c = std::make_shared<JournalState>(StateId{3}, "C", journal);
    auto d = std::make_shared<JournalState>(StateId{4}, "D", journal);
    a->addTransition(kGo, b);
    b->addTransition(kGo, c);
    c->addTransition(kGo, b);
    c->addTransition(kBack, d);

    const auto fromA = a->getBoundStates();
    EXPECT_EQ(fromA, (std::set<std::shared_ptr<IState>>{b, c, d}));
    // B lies on a cycle and is bound to itself; A is reached from nothing.
    EXPECT_TRUE(b->getBoundStates().contains(b));
    EXPECT_FALSE(fromA.contains(a));
}

TEST(TaskQueueTest, TasksRunInPostOrderOnOneThreadOtherThanThePoster)
{
    auto queue = TaskQueue::createTaskQueue();
    Journal journal;
    std::thread::id worker;
    for (int index = 0; index < 5; ++index) {
        queue->postTask([&, index] {
            if (index == 0) {
                worker = std::this_thread::get_id();
            }
            EXPECT_EQ(std::this_thread::get_id(), worker);
            journal.add(std::to_string(index));
        });
    }
    ASSERT_TRUE(journal.waitSize(5));
    EXPECT_THAT(journal.entries(), ElementsAre("0", "1", "2", "3", "4"));
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(TaskQueueTest, TasksStillQueuedAtDestructionNeverRun)
{
    auto queue = TaskQueue::createTaskQueue();
    std::promise<void> release;
    std::promise<void> dropped;
    auto droppedSignal = dropped.get_future();
    std::atomic<int> ran{0};
    // The second task can only go when the queue lets go of it; the first holds the worker until then.
    auto sentinel = std::shared_ptr<int>(new int(0), [&dropped](int* value) {
        delete value;
        dropped.set_value();
    });
    queue->postTask([released = release.get_future().share()] { released.wait(); });
    queue->postTask([sentinel = std::move(sentinel), &ran] { ++ran; });
    std::thread releaser([&] {
        droppedSignal.wait();
        release.set_value();
    });
    queue.reset();
    releaser.join();
    EXPECT_EQ(ran.load(), 0);
}

} // namespace

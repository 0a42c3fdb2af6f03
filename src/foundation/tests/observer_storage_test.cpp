#include "foundation/observer_storage.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/logger_records.h"

namespace {

class IObserver {
public:
    virtual ~IObserver() = default;
    virtual void onValue(std::string value) = 0;
};

// Records its calls in a shared journal and runs an optional action inside the call.
class JournalObserver : public IObserver {
public:
    JournalObserver(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name))
        , m_journal(journal)
    {
    }

    void onValue(std::string value) override
    {
        m_journal.push_back(m_name + ":" + value);
        // Each observer gets its own copy of a by-value argument.
        value += "!";
        if (m_action) {
            m_action();
        }
    }

    std::function<void()> m_action;

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

class ObserverStorageTest : public ::testing::Test {
protected:
    std::shared_ptr<JournalObserver> make(const std::string& name) { return std::make_shared<JournalObserver>(name, m_journal); }
    void notify(const std::string& value) { m_storage.invoke(&IObserver::onValue, value); }

    std::vector<std::string> m_journal;
    Utilities::MethodObserverComposer<IObserver> m_storage;
};

TEST_F(ObserverStorageTest, CallsLiveObserversInAttachOrder)
{
    auto first = make("first");
    auto second = make("second");
    m_storage.attach(second);
    m_storage.attach(first);
    notify("v");
    EXPECT_EQ(m_journal, (std::vector<std::string>{"second:v", "first:v"}));
}

TEST_F(ObserverStorageTest, SameOwnerIsKeptOnce)
{
    auto observer = make("one");
    std::weak_ptr<IObserver> a = observer;
    std::weak_ptr<IObserver> b = observer;
    m_storage.attach(a);
    m_storage.attach(b);
    notify("v");
    EXPECT_EQ(m_journal, (std::vector<std::string>{"one:v"}));

    m_storage.detach(b);
    notify("w");
    EXPECT_EQ(m_journal.size(), 1u);
}

TEST_F(ObserverStorageTest, AliasingPointersShareTheOwnerIdentity)
{
    struct Holder {
        std::shared_ptr<JournalObserver> observer;
    };
    auto holder = std::make_shared<Holder>(Holder{make("aliased")});
    // Two different pointers with one owner count as one observer.
    std::shared_ptr<IObserver> alias(holder, holder->observer.get());
    m_storage.attach(alias);
    m_storage.attach(std::shared_ptr<IObserver>(holder, holder->observer.get()));
    notify("v");
    EXPECT_EQ(m_journal, (std::vector<std::string>{"aliased:v"}));
}

TEST_F(ObserverStorageTest, ExpiredObserversAreSkippedUntilAnyDetach)
{
    auto kept = make("kept");
    auto gone = make("gone");
    std::weak_ptr<IObserver> goneWeak = gone;
    m_storage.attach(gone);
    m_storage.attach(kept);
    gone.reset();
    notify("v");
    EXPECT_EQ(m_journal, (std::vector<std::string>{"kept:v"}));

    // The expired entry is still listed: attaching an observer with its owner changes nothing.
    m_storage.attach(goneWeak);
    // Detaching something never attached removes every expired entry.
    auto stranger = make("stranger");
    m_storage.detach(stranger);
    notify("w");
    EXPECT_EQ(m_journal, (std::vector<std::string>{"kept:v", "kept:w"}));
}

TEST_F(ObserverStorageTest, ThrowingObserverEndsTheVisitAndIsLogged)
{
    Logger::ScopedRecordCapture capture;
    auto first = make("first");
    auto second = make("second");
    auto third = make("third");
    second->m_action = [] { throw std::runtime_error("observer failed"); };
    m_storage.attach(first);
    m_storage.attach(second);
    m_storage.attach(third);

    EXPECT_NO_THROW(notify("v"));
    EXPECT_EQ(m_journal, (std::vector<std::string>{"first:v", "second:v"}));
    const auto records = capture.withCategory("ObserverStorage");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, Logger::Severity::Error);
    EXPECT_EQ(records[0].message, "observer failed");

    // The list is left as it was.
    second->m_action = nullptr;
    notify("w");
    EXPECT_EQ(m_journal.back(), "third:w");
}

TEST_F(ObserverStorageTest, ObserverMayDetachItselfDuringItsCall)
{
    auto first = make("first");
    auto second = make("second");
    first->m_action = [this, &first] { m_storage.detach(first); };
    m_storage.attach(first);
    m_storage.attach(second);
    notify("v");
    notify("w");
    EXPECT_EQ(m_journal, (std::vector<std::string>{"first:v", "second:v", "second:w"}));
}

TEST_F(ObserverStorageTest, ObserverAttachedDuringAVisitJoinsTheNextOne)
{
    auto first = make("first");
    auto late = make("late");
    auto second = make("second");
    first->m_action = [this, &late] { m_storage.attach(late); };
    second->m_action = [this, &first] { m_storage.detach(first); };
    m_storage.attach(first);
    m_storage.attach(second);
    notify("v");
    notify("w");
    EXPECT_EQ(m_journal, (std::vector<std::string>{"first:v", "second:v", "second:w", "late:w"}));
}

TEST_F(ObserverStorageTest, DetachedObserverStillRunsInTheVisitInProgress)
{
    auto first = make("first");
    auto second = make("second");
    first->m_action = [this, &second] { m_storage.detach(second); };
    m_storage.attach(first);
    m_storage.attach(second);
    notify("v");
    EXPECT_EQ(m_journal, (std::vector<std::string>{"first:v", "second:v"}));
}

TEST_F(ObserverStorageTest, EmptyStorageCallsNothing)
{
    int visits = 0;
    m_storage.visitObservers([&visits](const std::shared_ptr<IObserver>&) { ++visits; });
    EXPECT_EQ(visits, 0);
}

TEST_F(ObserverStorageTest, ManyObserversOverflowTheStackArena)
{
    // More entries than the 4096-byte arena holds: the copy takes the rest from the heap.
    std::vector<std::shared_ptr<JournalObserver>> observers;
    for (int i = 0; i < 1000; ++i) {
        observers.push_back(make(std::to_string(i)));
        m_storage.attach(observers.back());
    }
    notify("v");
    ASSERT_EQ(m_journal.size(), 1000u);
    EXPECT_EQ(m_journal.front(), "0:v");
    EXPECT_EQ(m_journal.back(), "999:v");
}

} // namespace

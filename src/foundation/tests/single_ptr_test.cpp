#include "foundation/optional_bool.h"
#include "foundation/safe_handler.h"
#include "foundation/single_ptr.h"
#include "foundation/thread_checker.h"
#include "foundation/ticket.h"

#include "test_support/default_log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A counter that tells when its control block is freed.
struct BlockWatch {
    long count = 0;
    bool freed = false;
};
BlockWatch* g_watch = nullptr;

class WatchedCounter {
public:
    WatchedCounter()
        : m_watch(g_watch)
    {
    }
    ~WatchedCounter() { m_watch->freed = true; }
    void increment() { ++m_watch->count; }
    long decrement() { return --m_watch->count; }
    long value() const { return m_watch->count; }

private:
    BlockWatch* m_watch;
};

struct Tracked {
    explicit Tracked(int v, bool* destroyed = nullptr)
        : value(v)
        , destroyed(destroyed)
    {
    }
    virtual ~Tracked()
    {
        if (destroyed)
            *destroyed = true;
    }
    int value;
    bool* destroyed;
};

struct Derived : Tracked {
    using Tracked::Tracked;
};

using WatchedSingle = std_utils::SinglePtr<Tracked, std_utils::single_ptr::DefaultDeleter<Tracked>, WatchedCounter>;
using WatchedWeak = std_utils::WeakPtr<Tracked, WatchedCounter>;

class SinglePtrTest : public ::testing::Test {
protected:
    SinglePtrTest() { g_watch = &m_watch; }
    ~SinglePtrTest() override { g_watch = nullptr; }

    WatchedSingle make(int value) { return std_utils::makeSingleWithCounter<Tracked, WatchedCounter>(value); }

    std::vector<std::string> reports() const { return m_log.texts(spdlog::level::critical); }

    BlockWatch m_watch;
    DefaultLogCapture m_log;
};

TEST_F(SinglePtrTest, OwnerReleaseWithoutWeakPointersFreesTheBlock)
{
    bool destroyed = false;
    {
        auto owner = std_utils::makeSingleWithCounter<Tracked, WatchedCounter>(7, &destroyed);
        EXPECT_EQ(owner->value, 7);
        EXPECT_EQ((*owner).value, 7);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(m_watch.freed);
    EXPECT_TRUE(reports().empty());
}

TEST_F(SinglePtrTest, LastWeakReleaseFreesTheBlockAfterTheOwnerWent)
{
    auto owner = make(1);
    WatchedWeak first(owner);
    WatchedWeak second(first);
    EXPECT_EQ(m_watch.count, 2);
    EXPECT_TRUE(first.isValid());
    EXPECT_EQ(second.get(), owner.get());

    owner.reset();
    EXPECT_FALSE(m_watch.freed);
    EXPECT_FALSE(first.isValid());
    EXPECT_FALSE(second.isValid());
    EXPECT_EQ(first.get(), nullptr);

    WatchedWeak third(second); // copy of a weak pointer to a released object
    EXPECT_EQ(m_watch.count, 3);
    first.reset();
    second.reset();
    EXPECT_FALSE(m_watch.freed);
    third.reset();
    EXPECT_TRUE(m_watch.freed);
    EXPECT_TRUE(reports().empty());
}

TEST_F(SinglePtrTest, MovingAWeakPointerKeepsTheCount)
{
    auto owner = make(1);
    WatchedWeak first(owner);
    WatchedWeak moved(std::move(first));
    EXPECT_EQ(m_watch.count, 1);
    EXPECT_FALSE(first.isValid()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.get(), owner.get());

    WatchedWeak assigned;
    assigned = std::move(moved);
    EXPECT_EQ(m_watch.count, 1);
    assigned = WatchedWeak(owner);
    EXPECT_EQ(m_watch.count, 1);
}

TEST_F(SinglePtrTest, WeakPointersSeeTheObjectAliveDuringItsDestructor)
{
    struct Probe {
        explicit Probe(bool* out)
            : sawItselfAlive(out)
        {
        }
        ~Probe() { *sawItselfAlive = self && self->isValid(); }
        bool* sawItselfAlive;
        std_utils::WeakPtr<Probe>* self = nullptr;
    };
    bool sawAlive = false;
    auto owner = std_utils::makeSingle<Probe>(&sawAlive);
    std_utils::WeakPtr<Probe> weak(owner);
    owner->self = &weak;
    owner.reset();
    EXPECT_TRUE(sawAlive);
    EXPECT_FALSE(weak.isValid());
}

TEST_F(SinglePtrTest, WeakPointerToABaseAndOwnerConversion)
{
    bool destroyed = false;
    std_utils::SinglePtr<Tracked> base = std_utils::makeSingle<Derived>(3, &destroyed);
    std_utils::WeakPtr<Tracked> weak(base);
    EXPECT_EQ(weak.ref().value, 3);
    base = nullptr;
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(weak.isValid());
}

TEST_F(SinglePtrTest, RefOnAReleasedObjectReportsOnce)
{
    auto owner = make(1);
    WatchedWeak weak(owner);
    EXPECT_EQ(weak.ref().value, 1);
    owner.reset();

    EXPECT_THROW(weak.ref(), std_utils::single_ptr::NoObjectError);
    const auto texts = reports();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_THAT(texts[0], StartsWith("Assertion failed (m_ptr && m_cb && m_cb->hasStrongRef) "));
}

TEST_F(SinglePtrTest, EmptyOwnerDereferenceReports)
{
    std_utils::SinglePtr<Tracked> empty;
    EXPECT_EQ(empty.operator->(), nullptr);
    EXPECT_THROW(*empty, std_utils::single_ptr::NoObjectError);
    const auto texts = reports();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_THAT(texts[0], StartsWith("Assertion failed (m_ptr) "));
    EXPECT_THAT(texts[1], StartsWith("Assertion failed (m_ptr) "));

    std_utils::WeakPtr<Tracked> weakOfEmpty(empty);
    EXPECT_FALSE(weakOfEmpty.isValid());
    EXPECT_EQ(weakOfEmpty.get(), nullptr);
}

TEST_F(SinglePtrTest, ForeignThreadReleaseReportsAndStillCounts)
{
    auto owner = make(1);
    WatchedWeak kept(owner);
    WatchedWeak travelling(owner);
    EXPECT_EQ(m_watch.count, 2);

    std::thread([weak = std::move(travelling)]() mutable { weak.reset(); }).join();

    EXPECT_EQ(m_watch.count, 1);
    auto texts = reports();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_THAT(texts[0], StartsWith("Assertion failed (isSameThread()) "));
    EXPECT_THAT(texts[0], HasSubstr("assertIsSameThread"));

    // Copying on a foreign thread is reported as well, and the copy is made.
    std::thread([&kept] {
        WatchedWeak copy(kept);
        EXPECT_TRUE(copy.isValid());
    }).join();
    EXPECT_EQ(m_watch.count, 1);
    EXPECT_EQ(reports().size(), 3u); // the copy and its release

    // Dereferencing and the validity tests make no thread check.
    std::thread([&kept] {
        EXPECT_TRUE(kept.isValid());
        EXPECT_EQ(kept.ref().value, 1);
    }).join();
    EXPECT_EQ(reports().size(), 3u);
}

TEST_F(SinglePtrTest, ForeignThreadOwnerReleaseReports)
{
    auto owner = make(1);
    std::thread([o = std::move(owner)]() mutable { o.reset(); }).join();
    EXPECT_TRUE(m_watch.freed);
    const auto texts = reports();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_THAT(texts[0], StartsWith("Assertion failed (isSameThread()) "));
}

TEST(ThreadCheckerTest, KnowsItsThread)
{
    DefaultLogCapture log;
    const std_utils::ThreadCheckerSimple checker;
    EXPECT_TRUE(checker.isSameThread());
    checker.assertIsSameThread();
    bool other = true;
    std::thread([&] {
        other = checker.isSameThread();
        checker.assertIsSameThread();
    }).join();
    EXPECT_FALSE(other);
    EXPECT_EQ(log.texts(spdlog::level::critical).size(), 1u);
}

struct FirstTag;
struct SecondTag;
struct ThreadedTag;

TEST(TicketTest, EachTagCountsFromOne)
{
    const auto a1 = std_utils::Ticket<FirstTag>::next();
    const auto b1 = std_utils::Ticket<SecondTag>::next();
    const auto a2 = std_utils::Ticket<FirstTag>::next();
    EXPECT_EQ(a1.value(), 1u);
    EXPECT_EQ(b1.value(), 1u);
    EXPECT_EQ(a2.value(), 2u);
    EXPECT_TRUE(a1.isValid());
    EXPECT_EQ(a1.hash(), 1u);
    EXPECT_FALSE(a1 == a2);
    EXPECT_TRUE(a1 == a1);
    EXPECT_FALSE(std_utils::Ticket<FirstTag>().isValid());
    EXPECT_FALSE(std_utils::Ticket<FirstTag>() == a1);
    EXPECT_EQ(std::hash<std_utils::Ticket<FirstTag>>()(a2), 2u);
}

TEST(TicketTest, ThreadsGetDistinctConsecutiveNumbers)
{
    constexpr int kPerThread = 1000;
    std::vector<std::uint64_t> first, second;
    auto draw = [](std::vector<std::uint64_t>& out) {
        for (int i = 0; i < kPerThread; ++i)
            out.push_back(std_utils::Ticket<ThreadedTag>::next().value());
    };
    std::thread t1(draw, std::ref(first));
    std::thread t2(draw, std::ref(second));
    t1.join();
    t2.join();
    std::unordered_set<std::uint64_t> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    ASSERT_EQ(all.size(), 2u * kPerThread);
    for (std::uint64_t n = 1; n <= 2u * kPerThread; ++n)
        EXPECT_TRUE(all.count(n)) << n;
}

TEST(SafeHandlerTest, RunsOnlyWhileTheOwnerLives)
{
    auto owner = std::make_shared<int>(0);
    std::vector<int> calls;
    std_utils::SafeHandler<int, int> handler(owner, [&](int v) { calls.push_back(v); });
    handler(4);
    owner.reset();
    handler(5);
    EXPECT_EQ(calls, std::vector<int>{4});
}

TEST(SafeHandlerTest, AnEmptyHandlerDoesNothingWhetherTheOwnerLivesOrNot)
{
    DefaultLogCapture log;
    auto owner = std::make_shared<int>(0);
    std_utils::SafeHandler<int> handler(owner, nullptr);
    EXPECT_FALSE(handler);
    EXPECT_NO_THROW(handler());
    owner.reset();
    EXPECT_NO_THROW(handler());
    EXPECT_TRUE(log.entries().empty());
}

TEST(SafeHandlerTest, ArgumentsTravelAsReferencesAndTheOwnerIsHeldForTheCall)
{
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> weak = owner;
    const std::string text = "abc";
    const std::string* seen = nullptr;
    long countDuringCall = 0;
    std_utils::SafeHandler<int, const std::string&> handler(weak, [&](const std::string& value) {
        seen = &value;
        countDuringCall = weak.use_count();
    });
    owner.reset();
    handler(text);
    EXPECT_EQ(seen, nullptr);
    owner = std::make_shared<int>(1);
    std_utils::SafeHandler<int, const std::string&> live(owner, [&](const std::string& value) {
        seen = &value;
        countDuringCall = owner.use_count();
    });
    live(text);
    EXPECT_EQ(seen, &text);
    EXPECT_EQ(countDuringCall, 2);
}

TEST(OptionalBoolTest, SetAndUnset)
{
    const std_utils::OptionalBool unset;
    EXPECT_FALSE(unset.isSet());
    EXPECT_TRUE(unset.valueOr(true));
    const std_utils::OptionalBool no(false);
    EXPECT_TRUE(no.isSet());
    EXPECT_FALSE(no.value());
    const std_utils::OptionalBool yes = true;
    EXPECT_TRUE(yes.value());
    EXPECT_FALSE(unset == no);
    EXPECT_TRUE(yes == std_utils::OptionalBool(true));
}

} // namespace

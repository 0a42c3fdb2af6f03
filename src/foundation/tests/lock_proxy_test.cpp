#include "foundation/boost_strand_guard.h"
#include "foundation/lock_proxy.h"

#include "test_support/default_log_capture.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace {

using ::testing::StartsWith;

struct ConversationState {
    int participants = 0;
};

class StateOwner {
public:
    std_utils::UniqueLockProxy<ConversationState> change() { return {m_state, m_mutex}; }
    std_utils::SharedLockProxy<ConversationState> read() const { return {m_state, m_mutex}; }

private:
    ConversationState m_state;
    mutable std::shared_mutex m_mutex;
};

constexpr auto kPatience = std::chrono::seconds(30);

TEST(LockProxyTest, SharedReadersTogetherWriterWaits)
{
    StateOwner owner;
    owner.change()->participants = 3;

    std::mutex mutex;
    std::condition_variable changed;
    int readersInside = 0;
    bool letReadersGo = false;
    auto reader = [&] {
        auto proxy = owner.read();
        std::unique_lock lock(mutex);
        ++readersInside;
        changed.notify_all();
        // Both readers hold their shared proxies at the same time here.
        changed.wait(lock, [&] { return letReadersGo; });
        EXPECT_EQ(proxy->participants, 3);
    };
    std::thread first(reader), second(reader);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return readersInside == 2; }));
    }

    std::atomic<bool> writerDone = false;
    std::thread writer([&] {
        owner.change()->participants = 4;
        writerDone = true;
    });
    // The writer cannot finish while the readers hold the lock.
    EXPECT_FALSE(writerDone);
    {
        std::lock_guard lock(mutex);
        letReadersGo = true;
    }
    changed.notify_all();
    first.join();
    second.join();
    writer.join();
    EXPECT_TRUE(writerDone);
    EXPECT_EQ(owner.read()->participants, 4);
}

TEST(LockProxyTest, MovedFromProxyReportsAndStillAnswers)
{
    DefaultLogCapture log;
    StateOwner owner;
    {
        auto proxy = owner.change();
        auto taken = std::move(proxy);
        EXPECT_NE(proxy.operator->(), nullptr); // NOLINT(bugprone-use-after-move)
        taken->participants = 1;
    }
    {
        auto proxy = owner.read();
        auto taken = std::move(proxy);
        EXPECT_NE(proxy.operator->(), nullptr); // NOLINT(bugprone-use-after-move)
        EXPECT_EQ(taken->participants, 1);
    }
    const auto reports = log.texts(spdlog::level::critical);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_THAT(reports[0], StartsWith("Assertion failed (m_lock.owns_lock()) "));
    EXPECT_THAT(reports[1], StartsWith("Assertion failed (m_lock.owns_lock()) "));
}

TEST(StrandGuardTest, QuietOnTheStrandReportsElsewhere)
{
    DefaultLogCapture log;
    boost::asio::io_context context;
    auto work = boost::asio::make_work_guard(context);
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
    std_utils::BoostStrandGuard<Strand> guard(boost::asio::make_strand(context));
    std::thread runner([&] { context.run(); });

    std::promise<void> onStrand;
    boost::asio::post(guard.strand, [&] {
        guard.assertIsCurrent();
        onStrand.set_value();
    });
    ASSERT_EQ(onStrand.get_future().wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(log.texts(spdlog::level::critical).empty());

    std::promise<void> offStrand;
    boost::asio::post(context, [&] {
        guard.assertIsCurrent();
        offStrand.set_value();
    });
    ASSERT_EQ(offStrand.get_future().wait_for(kPatience), std::future_status::ready);

    work.reset();
    runner.join();
    const auto reports = log.texts(spdlog::level::critical);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], StartsWith("Assertion failed (strand.running_in_this_thread()) "));
    EXPECT_THAT(reports[0], ::testing::HasSubstr("assertIsCurrent"));
}

} // namespace

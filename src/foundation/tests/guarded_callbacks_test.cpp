#include "foundation/bind_front_weak.h"
#include "foundation/guarded_shared_from_this.h"
#include "foundation/not_nullable_ptr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

using ::testing::StartsWith;

class Presenter : public Utilities::GuardedSharedFromThis<Presenter> {
public:
    Presenter(std::vector<std::string>* log, std::thread::id* destroyedOn, CreateGuard)
        : m_log(log)
        , m_destroyedOn(destroyedOn)
    {
        // Too early: nothing owns the object yet.
        m_fromConstructor = createGuardedCallback<>(
            [](const std::shared_ptr<Presenter>& self) { self->m_log->push_back("constructor callback"); });
    }
    ~Presenter()
    {
        if (m_destroyedOn)
            *m_destroyedOn = std::this_thread::get_id();
    }

    static std::shared_ptr<Presenter> create(std::vector<std::string>* log, std::thread::id* destroyedOn = nullptr)
    {
        return createShared(log, destroyedOn);
    }

    void onData(int value, const std::string& text) { m_log->push_back("method " + std::to_string(value) + " " + text); }

    std::function<void()> m_fromConstructor;
    std::vector<std::string>* m_log;
    std::thread::id* m_destroyedOn;
};

TEST(GuardedCallbackTest, CallsWithOwnerAndArgumentsWhileAlive)
{
    std::vector<std::string> log;
    auto presenter = Presenter::create(&log);
    std::vector<std::pair<Presenter*, int>> calls;
    const std::function<void(int)> callback = presenter->createGuardedCallback<int>(
        [&](const std::shared_ptr<Presenter>& self, int value) { calls.emplace_back(self.get(), value); });

    callback(7);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, presenter.get());
    EXPECT_EQ(calls[0].second, 7);

    presenter.reset();
    callback(8);
    EXPECT_EQ(calls.size(), 1u);
}

TEST(GuardedCallbackTest, CreatedInTheConstructorNeverRuns)
{
    std::vector<std::string> log;
    auto presenter = Presenter::create(&log);
    presenter->m_fromConstructor();
    EXPECT_TRUE(log.empty());
}

TEST(GuardedCallbackTest, MutableCallbackKeepsItsState)
{
    std::vector<std::string> log;
    auto presenter = Presenter::create(&log);
    std::vector<int> seen;
    auto callback = presenter->createGuardedMutableCallback<>(
        [&seen, counter = 0](const std::shared_ptr<Presenter>&) mutable { seen.push_back(++counter); });
    callback();
    callback();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(GuardedCallbackTest, MethodCallbackForwardsArguments)
{
    std::vector<std::string> log;
    auto presenter = Presenter::create(&log);
    auto callback = presenter->createGuardedMethodCallback<&Presenter::onData>();
    callback(3, std::string("x"));
    presenter.reset();
    callback(4, std::string("y"));
    EXPECT_EQ(log, std::vector<std::string>{"method 3 x"});
}

TEST(GuardedCallbackTest, ExceptionLeavesAfterTheOwnerIsReleased)
{
    std::vector<std::string> log;
    auto presenter = Presenter::create(&log);
    std::weak_ptr<Presenter> watch = presenter;
    auto callback =
        presenter->createGuardedCallback<>([](const std::shared_ptr<Presenter>&) { throw std::runtime_error("boom"); });
    presenter.reset(); // from here on only the callback could hold it
    EXPECT_NO_THROW(callback());

    auto again = Presenter::create(&log);
    auto throwing = again->createGuardedCallback<>([](const std::shared_ptr<Presenter>&) { throw std::runtime_error("boom"); });
    EXPECT_THROW(throwing(), std::runtime_error);
    EXPECT_EQ(again.use_count(), 1);
}

TEST(GuardedCallbackTest, OwnerReleasedDuringTheCallDiesOnTheCallbackThread)
{
    std::vector<std::string> log;
    std::thread::id destroyedOn;
    auto presenter = Presenter::create(&log, &destroyedOn);

    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool released = false;
    auto callback = presenter->createGuardedCallback<>([&](const std::shared_ptr<Presenter>&) {
        std::unique_lock lock(mutex);
        running = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });

    std::promise<std::thread::id> callbackThread;
    std::thread worker([&] {
        callbackThread.set_value(std::this_thread::get_id());
        callback();
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return running; }));
    }
    presenter.reset();
    EXPECT_EQ(destroyedOn, std::thread::id());
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    worker.join();
    EXPECT_EQ(destroyedOn, callbackThread.get_future().get());
}

TEST(BindFrontWeakTest, RunsOnlyWhileTheOwnerLives)
{
    auto owner = std::make_shared<int>(1);
    std::vector<std::string> calls;
    auto bound = std_utils::bindFrontWeak(std::weak_ptr<int>(owner),
                                          std::function<void(int, const std::string&)>(
                                              [&](int v, const std::string& s) { calls.push_back(std::to_string(v) + s); }));
    bound(1, "a");
    auto withFront = std_utils::bindFrontWeak(
        std::weak_ptr<int>(owner), [&](const std::string& front, int v) { calls.push_back(front + std::to_string(v)); },
        std::string("f"));
    withFront(2);
    owner.reset();
    bound(3, "b");
    withFront(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"1a", "f2"}));
}

TEST(BindFrontWeakTest, EmptyFunctionThrowsOnlyWhileTheOwnerLives)
{
    auto owner = std::make_shared<int>(1);
    auto bound = std_utils::bindFrontWeak(std::weak_ptr<int>(owner), std::function<void()>());
    EXPECT_THROW(bound(), std::bad_function_call);
    owner.reset();
    EXPECT_NO_THROW(bound());
}

struct Dependency {
    virtual ~Dependency() = default;
    int value = 5;
};
struct DependencyImpl : Dependency {};

TEST(NotNullablePtrTest, RejectsNull)
{
    using Shared = std::shared_ptr<Dependency>;
    const std::string expected = std::string("[") + typeid(Shared).name() + "]: Not nullable pointer is null";
    try {
        Utilities::NotNullablePtr<Shared> ptr{Shared()};
        FAIL() << "no exception";
    } catch (const Utilities::CheckException& error) {
        EXPECT_EQ(error.what(), expected);
        EXPECT_THAT(error.what(), StartsWith("[St10shared_ptrI"));
    }
    EXPECT_THROW(Utilities::NotNullablePtr<std::unique_ptr<Dependency>>(nullptr), Utilities::CheckException);
}

TEST(NotNullablePtrTest, HoldsAndReachesThePointee)
{
    Utilities::NotNullablePtr<std::shared_ptr<Dependency>> shared(std::make_shared<DependencyImpl>());
    EXPECT_EQ(shared->value, 5);
    EXPECT_EQ((*shared).value, 5);
    const std::shared_ptr<Dependency>& held = shared;
    EXPECT_EQ(held.get(), shared.get());

    Utilities::NotNullablePtr<std::unique_ptr<Dependency>> unique(std::make_unique<DependencyImpl>());
    EXPECT_EQ(unique->value, 5);
    static_assert(!std::is_copy_constructible_v<Utilities::NotNullablePtr<std::unique_ptr<Dependency>>>);
}

TEST(NotNullablePtrTest, MoveNeverThrowsCopyOfMovedFromThrows)
{
    Utilities::NotNullablePtr<std::shared_ptr<Dependency>> source(std::make_shared<Dependency>());
    Utilities::NotNullablePtr<std::shared_ptr<Dependency>> copy(source);
    EXPECT_EQ(copy.get(), source.get());
    static_assert(std::is_nothrow_move_constructible_v<Utilities::NotNullablePtr<std::shared_ptr<Dependency>>>);
    Utilities::NotNullablePtr<std::shared_ptr<Dependency>> moved(std::move(source));
    EXPECT_NE(moved.get(), nullptr);
    EXPECT_THROW(Utilities::NotNullablePtr<std::shared_ptr<Dependency>>{source}, // NOLINT(bugprone-use-after-move)
                 Utilities::CheckException);
}

struct Component {
    explicit Component(std::shared_ptr<Dependency> dependency)
        : m_dependency(std::move(dependency))
    {
    }
    Utilities::NotNullablePtr<std::shared_ptr<Dependency>> m_dependency;
};

TEST(NotNullablePtrTest, ComponentWithoutItsDependencyIsNotCreated)
{
    EXPECT_THROW(Component(nullptr), Utilities::CheckException);
    EXPECT_NO_THROW(Component(std::make_shared<Dependency>()));
}

} // namespace

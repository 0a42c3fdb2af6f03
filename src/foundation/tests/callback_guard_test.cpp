#include "foundation/callback_guard.h"

#include "foundation/check_exception.h"
#include "platform/logger_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

TEST(CallbackGuardTest, CallsOnceAtDestructionWithTheStoredArguments)
{
    std::vector<std::filesystem::path> calls;
    {
        auto guard = Utilities::makeCallbackGuard(std::function<void(const std::filesystem::path&)>(
            [&calls](const std::filesystem::path& path) { calls.push_back(path); }));
        EXPECT_TRUE(calls.empty());
        guard.setArguments(std::filesystem::path("/tmp/first"));
        guard.setArguments(std::filesystem::path("/tmp/final"));
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "/tmp/final");
}

TEST(CallbackGuardTest, UnsetArgumentsAreDefaultConstructed)
{
    std::vector<std::pair<int, std::string>> calls;
    {
        auto guard = Utilities::makeCallbackGuard(std::function<void(int, std::string)>(
            [&calls](int number, std::string text) { calls.emplace_back(number, std::move(text)); }));
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(0, std::string()));
}

TEST(CallbackGuardTest, DismissedOrMovedFromGuardDoesNotCall)
{
    int calls = 0;
    {
        auto dismissed = Utilities::makeCallbackGuard(std::function<void()>([&calls] { ++calls; }));
        dismissed.dismiss();
    }
    EXPECT_EQ(calls, 0);
    {
        auto original = Utilities::makeCallbackGuard(std::function<void()>([&calls] { ++calls; }));
        auto moved = std::move(original);
    }
    EXPECT_EQ(calls, 1);
}

TEST(CallbackGuardTest, EmptyCallbackIsRefused)
{
    try {
        Utilities::makeCallbackGuard(std::function<void(int)>());
        FAIL() << "an empty callback must be refused";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "callback is empty");
    }
}

TEST(CallbackGuardTest, ExceptionFromTheCallIsLoggedAndSwallowed)
{
    Logger::ScopedRecordCapture capture;
    EXPECT_NO_THROW({
        auto guard = Utilities::makeCallbackGuard(std::function<void()>([] { throw std::runtime_error("callback failed"); }));
    });
    const auto records = capture.withCategory("CallbackGuard");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "callback failed");
    EXPECT_EQ(records[0].severity, Logger::Severity::Error);
    EXPECT_EQ(records[0].function, "~CallbackGuard");
}

} // namespace

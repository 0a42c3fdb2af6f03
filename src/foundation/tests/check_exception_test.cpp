#include "foundation/check_exception.h"
#include "foundation/platform_helpers.h"

#include <gtest/gtest.h>

#include "scoped_environment.h"

#include <sys/utsname.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

TEST(CheckExceptionTest, KeepsMessageAndIsARuntimeError)
{
    try {
        throw Utilities::CheckException("x");
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "x");
    }
    EXPECT_STREQ(Utilities::CheckException(std::string("callback is not set!")).what(), "callback is not set!");
}

TEST(GetCurrentExceptionInfoTest, DescribesTheExceptionBeingHandled)
{
    try {
        throw std::logic_error("Setting is invalid!");
    } catch (...) {
        EXPECT_EQ(Utilities::GetCurrentExceptionInfo(), "Setting is invalid!");
    }
    try {
        throw Utilities::CheckException("SchedulerTimer is null");
    } catch (...) {
        EXPECT_EQ(Utilities::GetCurrentExceptionInfo(), "SchedulerTimer is null");
    }
    try {
        throw 42;
    } catch (...) {
        EXPECT_EQ(Utilities::GetCurrentExceptionInfo(), "Unknown error");
    }
}

TEST(GetCurrentExceptionInfoTest, IsEmptyOutsideAHandler) { EXPECT_EQ(Utilities::GetCurrentExceptionInfo(), ""); }

TEST(AutotestEnvironmentTest, OnlyTheExactValueCounts)
{
    const ScopedEnvironmentVariable variable("ACCESSIBILITY");
    struct Case {
        const char* value; // null: unset
        bool expected;
    };
    const Case cases[] = {
        {nullptr, false}, {"AUTOTEST", true}, {"autotest", false}, {"AUTOTEST ", false}, {"", false}, {"AUTO", false},
    };
    for (const auto& c : cases) {
        variable.assign(c.value);
        EXPECT_EQ(Utilities::AppEnvironment::isAutotestLaunched(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(AutotestEnvironmentTest, SeesAChangeAtTheNextCall)
{
    const ScopedEnvironmentVariable variable("ACCESSIBILITY");
    variable.assign("AUTOTEST");
    EXPECT_TRUE(Utilities::AppEnvironment::isAutotestLaunched());
    variable.assign("other");
    EXPECT_FALSE(Utilities::AppEnvironment::isAutotestLaunched());
}

TEST(PlatformHelpersTest, HostNameIsTheNodeNameWithoutPadding)
{
    struct utsname info {};
    ASSERT_EQ(::uname(&info), 0);
    const std::string expected(info.nodename, ::strnlen(info.nodename, 64));

    const auto name = Utilities::getHostName();
    EXPECT_EQ(name, expected);
    EXPECT_LE(name.size(), 64u);
    EXPECT_EQ(name.find('\0'), std::string::npos);
}

TEST(PlatformHelpersTest, LinuxAnswers)
{
    EXPECT_FALSE(Utilities::IsUpdatesEnabled());
    EXPECT_EQ(Utilities::getMaxMsaaSamples(), 8);
    EXPECT_FALSE(Utilities::checkCurrentUser(L"domain", L"user"));
    EXPECT_EQ(Utilities::utf8ToWide("text"), L"");
    EXPECT_EQ(Utilities::wideToUTF8(L"text"), "");
    EXPECT_EQ(Utilities::getMsiProductCode(), "");
}

} // namespace

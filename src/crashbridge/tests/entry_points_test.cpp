#include "crashbridge/crash_reports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::filesystem::path freshFolder(const std::string& name)
{
    auto folder = std::filesystem::path(testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return folder;
}

} // namespace

// The process has one crash reporter: the cases run in this order in one test.
TEST(CrashReportsEntryTest, OneReporterPerProcessBuiltOnlyByInstantiation)
{
    // Before any reporter exists this must neither fail nor build one.
    CrashReports::sendNonFatalEventFromHere();

    const auto first = freshFolder("crash-first");
    const auto second = freshFolder("crash-second");
    auto reporter = CrashReports::instantiateCrashReporter(
        {first, CrashReports::AppKey("entrytest"), {7}, CrashReports::StringParam<CrashReports::ProductVersionNameToken>("7.0")});
    ASSERT_TRUE(reporter);
    auto again = CrashReports::instantiateCrashReporter(
        {second, CrashReports::AppKey("other"), {8}, CrashReports::StringParam<CrashReports::ProductVersionNameToken>("8.0")});
    EXPECT_EQ(again.get(), reporter.get());
    EXPECT_TRUE(std::filesystem::exists(first)) << "the SDK keeps its data in the first record's folder";
    EXPECT_FALSE(std::filesystem::exists(second));

    EXPECT_NE(reporter->getLogger(), reporter->getLogger());
    reporter->sendNonFatalEventFromHere();
    CrashReports::sendNonFatalEventFromHere();
    // The SDK's upload thread may still be writing there; what it leaves is the system's to clean.
    std::error_code ignored;
    std::filesystem::remove_all(first, ignored);
}

TEST(CrashReportsEntryTest, AnEmptyTextParameterIsRefused)
{
    EXPECT_THROW(CrashReports::StringParam<CrashReports::ProductVersionNameToken>(""), Utilities::CheckException);
}

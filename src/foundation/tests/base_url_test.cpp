#include "foundation/base_url.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/logger_records.h"

namespace {

using namespace Utilities::BaseUrl;

TEST(BaseUrlTest, NearestSquareFunctionIsTheSmallestNotSmaller)
{
    struct Case {
        unsigned int size;
        SqrFunc expected;
    };
    const Case cases[] = {
        {0, SqrFunc::Sqr32},    {32, SqrFunc::Sqr32},   {33, SqrFunc::Sqr48},   {50, SqrFunc::Sqr50},    {225, SqrFunc::Sqr256},
        {256, SqrFunc::Sqr256}, {257, SqrFunc::Sqr288}, {720, SqrFunc::Sqr720}, {5000, SqrFunc::Sqr720},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getNearSqrFunc(c.size), c.expected) << c.size;
    }
    EXPECT_EQ(static_cast<int>(getNearSqrFunc(225)), 12);
    EXPECT_EQ(static_cast<int>(getNearSqrFunc(257)), 11);
}

TEST(BaseUrlTest, NearestWidthFunctionOrNothingAboveTheLargest)
{
    EXPECT_EQ(getNearWidthFunc(0), WidthFunc::W180);
    EXPECT_EQ(getNearWidthFunc(181), WidthFunc::W240);
    EXPECT_EQ(getNearWidthFunc(1440), WidthFunc::W1440);
    EXPECT_EQ(getNearWidthFunc(1441), std::nullopt);
}

TEST(BaseUrlTest, SquareSizes)
{
    EXPECT_EQ(getSize(SqrFunc::Sqr288), (Size{288, 288}));
    EXPECT_EQ(getSize(SqrFunc::Sqr256), (Size{256, 256}));
    EXPECT_EQ(getSize(static_cast<SqrFunc>(18)), (Size{0, 0}));
}

TEST(BaseUrlTest, WidthFunctionSizes)
{
    struct Case {
        std::size_t width;
        std::size_t height;
        OversizeHint hint;
        std::optional<Size> expected;
    };
    const Case cases[] = {
        {640, 480, OversizeHint::NoOversize, Size{320, 240}},
        {200, 100, OversizeHint::NoOversize, std::nullopt},
        {200, 100, OversizeHint::AllowOversize, Size{320, 160}},
        {0, 77, OversizeHint::AllowOversize, Size{320, 77}},
        {0, 77, OversizeHint::NoOversize, std::nullopt},
        // 3 * 320 / 640 = 1.5 rounds away from zero.
        {640, 3, OversizeHint::NoOversize, Size{320, 2}},
        {320, 1, OversizeHint::NoOversize, Size{320, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getSize(WidthFunc::W320, c.width, c.height, c.hint), c.expected) << c.width << "x" << c.height;
    }
}

TEST(BaseUrlTest, InvalidWidthFunctionInGetSizeLogsAWarning)
{
    Logger::ScopedRecordCapture capture;
    EXPECT_EQ(getSize(static_cast<WidthFunc>(10), 640, 480, OversizeHint::AllowOversize), std::nullopt);
    const auto records = capture.withCategory("Api::Orvane::Types::BaseUrl::getSize");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, Logger::Severity::Warning);
    EXPECT_EQ(records[0].message, "Invalid func 10");
}

TEST(BaseUrlTest, UrlsCarryTheFunctionName)
{
    const std::string base = "https://img.example.test/i?id=1";
    EXPECT_EQ(getUrl(base, WidthFunc::W720), base + "&fn=w_720");
    EXPECT_EQ(getUrl(base, SqrFunc::Sqr223), base + "&fn=sqr_223");
}

TEST(BaseUrlTest, InvalidFunctionGivesAnEmptyNameAndOneRecord)
{
    Logger::ScopedRecordCapture capture;
    const std::string base = "https://img.example.test/i?id=1";
    EXPECT_EQ(getUrl(base, static_cast<SqrFunc>(20)), base + "&fn=");
    EXPECT_EQ(getFuncName(static_cast<WidthFunc>(10)), "");

    const auto sqr = capture.withCategory("SqrFunc");
    ASSERT_EQ(sqr.size(), 1u);
    EXPECT_EQ(sqr[0].severity, Logger::Severity::Error);
    EXPECT_EQ(sqr[0].message, "Invalid func 20");
    EXPECT_EQ(sqr[0].function, "getFuncName");
    EXPECT_EQ(capture.withCategory("WidthFunc").size(), 1u);
}

TEST(BaseUrlTest, TablesAreBuiltSafelyUnderConcurrentFirstUse)
{
    std::vector<std::thread> threads;
    std::vector<SqrFunc> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] { results[i] = getNearSqrFunc(100); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto result : results) {
        EXPECT_EQ(result, SqrFunc::Sqr128);
    }
}

} // namespace

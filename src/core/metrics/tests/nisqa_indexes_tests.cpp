#include "core/metrics/nisqa_indexes.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

using calls::NisqaReport;
using calls::audio_quality::NisqaIndexes;

TEST(NisqaIndexes, FullContractNamesEveryPositionQuietly)
{
    DefaultLogCapture log;
    const auto indexes = NisqaIndexes::fromContract({"MOS", "Noisiness", "Discontinuity", "Coloration", "Loudness"}, nullptr);
    EXPECT_EQ(indexes, (NisqaIndexes{0, 1, 2, 3, 4}));
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(NisqaIndexes::fromContract({"MOS", "MOS"}, nullptr).mos, 1U);
}

TEST(NisqaIndexes, MissingAndUnknownNamesAreWarnedInThatOrder)
{
    DefaultLogCapture log;
    std::vector<std::string> unknown{"earlier"};
    const auto indexes = NisqaIndexes::fromContract({"mos", "Loudness"}, &unknown);
    EXPECT_EQ(indexes, (NisqaIndexes{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1}));
    EXPECT_EQ(unknown, (std::vector<std::string>{"earlier", "mos"}));
    EXPECT_EQ(log.text(),
              "warning NisqaIndexes: indexes not found for [MOS, Noisiness, Discontinuity, Coloration]\n"
              "warning NisqaIndexes: got unknown names in the contract [mos]\n");

    DefaultLogCapture empty;
    NisqaIndexes::fromContract({}, nullptr);
    EXPECT_EQ(empty.text(),
              "warning NisqaIndexes: indexes not found for [MOS, Noisiness, Discontinuity, Coloration, Loudness]\n");
}

TEST(NisqaIndexes, ReportsTakeTheScoresThatExist)
{
    const NisqaIndexes indexes{0, 4, 1, std::nullopt, 2};
    std::vector<float> values{4.5F, 3.0F, 2.5F};
    const auto report = indexes.makeReport(std::move(values));
    EXPECT_EQ(report, (NisqaReport{4.5F, std::nullopt, 3.0F, std::nullopt, 2.5F, {4.5F, 3.0F, 2.5F}}));
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(indexes.makeReport({}), NisqaReport{});
}

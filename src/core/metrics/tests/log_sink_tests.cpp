#include "core/metrics/filter_correlation_id.h"
#include "core/metrics/log_sink.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

TEST(InternalLogSink, LinesReachTheLineFunctionAndFailuresAreSwallowed)
{
    std::vector<std::string> lines;
    auto sink = std::make_shared<calls::InternalLogSink>([&lines](std::string_view line) {
        if (line.find("throw") != std::string_view::npos) {
            throw std::runtime_error("line function failed");
        }
        lines.emplace_back(line);
    });
    spdlog::logger logger("custom", sink);
    logger.set_pattern("%l %v");
    logger.info("first {}", 1);
    EXPECT_NO_THROW(logger.warn("please throw"));
    logger.error("second");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].substr(0, lines[0].find_first_of("\r\n")), "info first 1");
    EXPECT_EQ(lines[1].substr(0, lines[1].find_first_of("\r\n")), "error second");

    spdlog::logger silent("empty", std::make_shared<calls::InternalLogSink>(nullptr));
    EXPECT_NO_THROW(silent.info("lost"));
}

TEST(FilterCorrelationIdGetter, RequestsKeepTheCallbackOfTheirMoment)
{
    std::vector<std::pair<long, std::function<void(std::string)>>> requests;
    calls::FilterCorrelationIdGetterImpl getter(
        [&](long key, std::function<void(std::string)> answer) { requests.emplace_back(key, std::move(answer)); });
    getter.getAsync(1); // no callback yet: the provider is not asked
    EXPECT_TRUE(requests.empty());

    std::vector<std::string> first;
    std::vector<std::string> second;
    getter.setCallback([&first](std::string id) { first.push_back(id); });
    getter.getAsync(2);
    getter.setCallback([&second](std::string id) { second.push_back(id); });
    getter.getAsync(3);
    ASSERT_EQ(requests.size(), 2U);
    requests[0].second("id-2");
    requests[1].second("id-3");
    EXPECT_EQ(first, std::vector<std::string>{"id-2"});
    EXPECT_EQ(second, std::vector<std::string>{"id-3"});
}

#include "core/auth/http_error_parser.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

using calls::HttpErrorParser;

namespace {

struct ParseCase {
    std::string text;
    int code;
    std::string message;
};

class HttpErrorParserCases : public testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(HttpErrorParserCases, ReadsCodeAndDetail)
{
    DefaultLogCapture log;
    const auto parsed = HttpErrorParser::parse(GetParam().text);
    EXPECT_EQ(parsed.code, GetParam().code);
    EXPECT_EQ(parsed.message, GetParam().message);
    EXPECT_TRUE(log.entries().empty()) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HttpErrorParserCases,
    testing::Values(ParseCase{"HTTP 300 NOT_FOUND : not.found.webrtc.conversation", 300, "not.found.webrtc.conversation"},
                    ParseCase{"HTTP 4 REQUEST : error.webrtc.auth.banned", 4, "error.webrtc.auth.banned"},
                    ParseCase{"HTTP 1104 VOVIV_EXTERNAL_API_ERROR : 928", 1104, "928"},
                    ParseCase{"HTTP 102 SESSION : a : b : c", 102, "a : b : c"}, ParseCase{"HTTP 0401 AUTH : x", 401, "x"},
                    ParseCase{"HTTP 2147483647 MAX : x", 2147483647, "x"},
                    // Texts without the form.
                    ParseCase{"", 0, ""}, ParseCase{"HTTP 401 Unauthorized", 0, ""}, ParseCase{"HTTP 404 Not Found : x", 0, ""},
                    ParseCase{"http 300 NOT_FOUND : x", 0, ""}, ParseCase{" HTTP 300 NOT_FOUND : x", 0, ""},
                    ParseCase{"error: HTTP 300 NOT_FOUND : x", 0, ""}, ParseCase{"HTTP 300 NOT_FOUND : ", 0, ""},
                    ParseCase{"HTTP 300 NOT_FOUND : line\nnext", 0, ""}, ParseCase{"HTTP 300 NOT_FOUND : line\rnext", 0, ""},
                    ParseCase{"HTTP -5 NAME : x", 0, ""}, ParseCase{"HTTP 300  NOT_FOUND : x", 0, ""}));

TEST(HttpErrorParser, NumberBeyondThirtyTwoBitsIsLoggedAndGivesNoCode)
{
    DefaultLogCapture log;
    const auto parsed = HttpErrorParser::parse("HTTP 10000000000 BIG : detail");
    EXPECT_EQ(parsed.code, 0);
    EXPECT_EQ(parsed.message, "");
    const auto warnings = log.texts(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].rfind("HttpErrorParser: regex exception: ", 0), 0U) << warnings[0];
}

TEST(HttpErrorParser, LongDetailDoesNotExhaustTheStack)
{
    // A backtracking engine recurses per character here; a million characters overflow its stack.
    const std::string detail(1 << 20, 'x');
    const auto parsed = HttpErrorParser::parse("HTTP 102 SESSION : " + detail);
    EXPECT_EQ(parsed.code, 102);
    EXPECT_EQ(parsed.message.size(), detail.size());
    EXPECT_EQ(HttpErrorParser::parse(detail + " HTTP 102 SESSION : x").code, 0);
}

TEST(HttpErrorParser, ConcurrentCallersAllReadTheCode)
{
    std::vector<std::future<int>> results;
    for (int i = 0; i < 8; ++i) {
        results.push_back(std::async(std::launch::async, [i] {
            return HttpErrorParser::parse("HTTP " + std::to_string(100 + i) + " NAME : detail").code;
        }));
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(results[i].get(), 100 + i);
    }
}

#include "core/api/response_decoding.h"

#include <cereal/details/helpers.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace calls::api::dozova;

enum class Failure { None, Status, Parse, Record };

struct Outcome {
    Failure kind = Failure::None;
    std::string text;
};

Outcome outcomeOf(const std::function<void()>& decode)
{
    try {
        decode();
    } catch (const std::invalid_argument& error) {
        return {Failure::Parse, error.what()};
    } catch (const cereal::Exception& error) {
        return {Failure::Record, error.what()};
    } catch (const std::runtime_error& error) {
        return {Failure::Status, error.what()};
    }
    return {};
}

std::string nested(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

} // namespace

TEST(ResponseDecodingTest, OnlyKnownTwoHundredsAreSuccess)
{
    for (unsigned status : {200u, 201u, 204u, 206u, 207u, 208u, 226u}) {
        EXPECT_TRUE(isSuccessStatus(status)) << status;
    }
    for (unsigned status : {0u, 101u, 199u, 209u, 225u, 299u, 300u, 404u, 503u, 999u}) {
        EXPECT_FALSE(isSuccessStatus(status)) << status;
    }
}

TEST(ResponseDecodingTest, ErrorAnswersMapToTheirFailures)
{
    const struct {
        const char* name;
        RestAnswer answer;
        Outcome json;  // decoded as a session-key answer
        Outcome empty; // checked as an answer without data
    } cases[] = {
        {"service unavailable",
         {503, "Service Unavailable", R"({"session_key":"k"})"},
         {Failure::Status, "HTTP 503 Service Unavailable"},
         {Failure::Status, "HTTP 503 Service Unavailable"}},
        {"no reason",
         {503, "", ""},
         {Failure::Status, "HTTP 503 Service Unavailable"},
         {Failure::Status, "HTTP 503 Service Unavailable"}},
        {"error body of a 404",
         {404, "Not Found", R"({"error_code":1,"error_msg":"m"})"},
         {Failure::Status, "HTTP 404 Not Found"},
         {Failure::Status, "HTTP 404 Not Found"}},
        {"unlisted 2xx", {299, "Odd", ""}, {Failure::Status, "HTTP 299 Odd"}, {Failure::Status, "HTTP 299 Odd"}},
        {"api error",
         {200, "OK", R"({"error_code":102,"error_msg":"denied"})"},
         {Failure::Status, "HTTP 102 denied"},
         {Failure::Status, "HTTP 102 denied"}},
        {"api error without code",
         {200, "OK", R"({"error_msg":"x"})"},
         {Failure::Record, "JSON Parsing failed - provided NVP (error_code) not found"},
         {Failure::Record, "JSON Parsing failed - provided NVP (error_code) not found"}},
        {"api error code as text",
         {200, "OK", R"({"error_code":"102","error_msg":"x"})"},
         {Failure::Record, ""},
         {Failure::Record, ""}},
        {"empty body", {200, "OK", ""}, {Failure::Parse, ""}, {}},
        {"blank body", {200, "OK", " \n"}, {Failure::Parse, ""}, {Failure::Parse, ""}},
        {"not json", {200, "OK", "done"}, {Failure::Parse, ""}, {Failure::Parse, ""}},
        {"trailing content", {200, "OK", R"({"session_key":"k"} x)"}, {Failure::Parse, ""}, {Failure::Parse, ""}},
        {"array root", {200, "OK", "[1,2]"}, {Failure::Record, "JSON Parsing failed - provided NVP (session_key) not found"}, {}},
        {"scalar root", {200, "OK", "5"}, {Failure::Record, "JSON Parsing failed - provided NVP (session_key) not found"}, {}},
        {"missing member",
         {200, "OK", R"({"uid":"42"})"},
         {Failure::Record, "JSON Parsing failed - provided NVP (session_key) not found"},
         {}},
        {"wrong type", {200, "OK", R"({"session_key":42})"}, {Failure::Record, ""}, {}},
        {"deep nesting",
         {200, "OK", nested(200000)},
         {Failure::Record, "JSON Parsing failed - provided NVP (session_key) not found"},
         {}},
        {"deep object",
         {200, "OK", R"({"session_key":"k","x":)" + nested(100000) + "}"},
         {Failure::Record, "JSON Parsing failed - provided NVP (session_key) not found"},
         {}},
        {"unknown members", {226, "IM Used", R"({"x":1,"session_key":"k"})"}, {}, {}},
        {"other json", {200, "OK", R"({"result":true,"session_key":"k"})"}, {}, {}},
    };
    for (const auto& c : cases) {
        const Outcome json = outcomeOf([&] { decodeJsonResponse<AuthAnonymLoginResponse>(c.answer); });
        EXPECT_EQ(json.kind, c.json.kind) << c.name << ": " << json.text;
        if (!c.json.text.empty()) {
            EXPECT_EQ(json.text, c.json.text) << c.name;
        }
        const Outcome empty = outcomeOf([&] { checkEmptyResponse(c.answer); });
        EXPECT_EQ(empty.kind, c.empty.kind) << c.name << ": " << empty.text;
        if (!c.empty.text.empty()) {
            EXPECT_EQ(empty.text, c.empty.text) << c.name;
        }
    }
}

TEST(ResponseDecodingTest, DecodedAnswersHoldTheirRecords)
{
    EXPECT_EQ(decodeJsonResponse<AuthAnonymLoginResponse>({200, "OK", R"({"session_key":"k","uid":"42"})"}),
              (AuthAnonymLoginResponse{"k", "42"}));
    EXPECT_EQ(decodeJsonResponse<SystemGetInfoResponse>({200, "OK", R"({"serverTime":125})"}).serverTime, 125);
    EXPECT_TRUE(decodeJsonResponse<VOvivRemoveHistoryRecordsResponse>({200, "OK", R"({"success":true})"}).success);

    const TextMap settings = decodeTextMapResponse({200, "OK", R"({"settings.get.marker":"m","k1":"{\"a\":1}"})"});
    EXPECT_EQ(settings, (TextMap{{"settings.get.marker", "m"}, {"k1", R"({"a":1})"}}));
    for (const char* body : {"{}", "[]", R"({"k":1})"}) {
        EXPECT_EQ(outcomeOf([&] { decodeTextMapResponse({200, "OK", body}); }).kind, Failure::Record) << body;
    }
    EXPECT_EQ(outcomeOf([] { decodeTextMapResponse({200, "OK", "{}"}); }).text, "JSON Parsing error - not a map");
    EXPECT_EQ(outcomeOf([] { decodeTextMapResponse({200, "OK", R"({"error_code":102,"error_msg":"x"})"}); }).text, "HTTP 102 x");
}

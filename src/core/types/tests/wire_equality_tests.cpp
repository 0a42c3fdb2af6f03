#include "core/types/wire_equality.h"

#include <boost/hana/adapt_struct.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Records shaped like the signaling wire records: a command header, a float pair, optional and
// nested members, lists and an ordered map.
namespace wiretest {

struct Header {
    std::string command;
    std::int64_t sequence = 0;
};

struct ThresholdPair {
    float rtt = 0;
    float loss = 0;
};

struct Thresholds {
    std::optional<ThresholdPair> badNet;
    std::optional<ThresholdPair> goodNet;
};

struct UpdateMovie {
    Header header;
    std::int64_t movieId = 0;
    std::optional<double> gain;
    std::optional<bool> pause;
    std::vector<std::int64_t> roomIds;
    std::map<std::uint8_t, bool> options;
};

} // namespace wiretest

BOOST_HANA_ADAPT_STRUCT(wiretest::Header, command, sequence);
BOOST_HANA_ADAPT_STRUCT(wiretest::ThresholdPair, rtt, loss);
BOOST_HANA_ADAPT_STRUCT(wiretest::Thresholds, badNet, goodNet);
BOOST_HANA_ADAPT_STRUCT(wiretest::UpdateMovie, header, movieId, gain, pause, roomIds, options);

namespace wiretest {
CALLS_WIRE_EQUALITY(ThresholdPair)
CALLS_WIRE_EQUALITY(Thresholds)
CALLS_WIRE_EQUALITY(UpdateMovie)
} // namespace wiretest

namespace {

using wiretest::ThresholdPair;
using wiretest::Thresholds;
using wiretest::UpdateMovie;

const float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(WireEquality, FloatPairsMatchWithinTheTolerance)
{
    struct Case {
        ThresholdPair a;
        ThresholdPair b;
        bool equal;
    };
    const std::vector<Case> cases{
        {{10.0f, 1.0f}, {10.0f, 1.0f}, true},
        {{10.0f, 1.0f}, {10.0009f, 1.0f}, true},
        {{10.0f, 1.0f}, {10.001f, 1.0f}, false},
        {{0.0f, 0.0f}, {0.00099999993f, 0.0f}, false},
        {{0.0f, 0.0f}, {0.0f, -0.0009f}, true},
        {{0.0f, 0.0f}, {0.0f, 0.002f}, false},
        {{kNan, 0.0f}, {kNan, 0.0f}, false},
        {{0.0f, kNan}, {0.0f, kNan}, false},
        {{std::numeric_limits<float>::infinity(), 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.rtt << "," << c.a.loss << " / " << c.b.rtt << "," << c.b.loss;
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(WireEquality, OptionalsListsMapsAndNestedRecords)
{
    UpdateMovie base{{"update-movie", 7}, 1001, 0.5, true, {1, 2}, {{1, true}, {3, false}}};
    struct Case {
        std::string what;
        UpdateMovie other;
        bool equal;
    };
    auto with = [&](auto change) {
        auto copy = base;
        change(copy);
        return copy;
    };
    const std::vector<Case> cases{
        {"same", base, true},
        {"sequence", with([](UpdateMovie& m) { m.header.sequence = 8; }), false},
        {"command", with([](UpdateMovie& m) { m.header.command = "update-movie2"; }), false},
        {"gain empty", with([](UpdateMovie& m) { m.gain.reset(); }), false},
        {"gain close", with([](UpdateMovie& m) { m.gain = 0.5000001; }), false},
        {"pause false", with([](UpdateMovie& m) { m.pause = false; }), false},
        {"room order", with([](UpdateMovie& m) {
             m.roomIds = {2, 1};
         }),
         false},
        {"room count", with([](UpdateMovie& m) { m.roomIds = {1}; }), false},
        {"option value", with([](UpdateMovie& m) { m.options[3] = true; }), false},
        {"option key", with([](UpdateMovie& m) {
             m.options = {{1, true}, {4, false}};
         }),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base == c.other, c.equal) << c.what;
        EXPECT_EQ(base != c.other, !c.equal) << c.what;
    }

    UpdateMovie noGain = with([](UpdateMovie& m) { m.gain.reset(); });
    EXPECT_EQ(noGain, noGain);
    UpdateMovie nanGain = with([](UpdateMovie& m) { m.gain = std::nan(""); });
    EXPECT_NE(nanGain, nanGain);
}

TEST(WireEquality, NestedOptionalPairs)
{
    EXPECT_EQ((Thresholds{}), (Thresholds{}));
    EXPECT_NE((Thresholds{ThresholdPair{1, 1}, {}}), (Thresholds{}));
    EXPECT_EQ((Thresholds{ThresholdPair{1, 1}, {}}), (Thresholds{ThresholdPair{1.0005f, 1}, {}}));
    EXPECT_NE((Thresholds{{}, ThresholdPair{1, 1}}), (Thresholds{{}, ThresholdPair{1, 1.01f}}));
}

} // namespace

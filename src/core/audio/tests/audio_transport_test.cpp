#include "audio_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using calls::AudioTransportImpl;
using calls::transport::AudioChunkAdaptiveProvider;
using calls::transport::AudioChunkProvider;
using calls::transport::RawAudioFormat;
using Result = AudioChunkProvider::Result;

// Writes 1000 + frame into every channel of the frames it produces.
class FakeAdaptiveSource final : public AudioChunkAdaptiveProvider {
public:
    bool isSameSource(const AudioChunkAdaptiveProvider& other) const override { return &other == this; }

    Result getMoreData(const RawAudioFormat& format, void* data, std::size_t frames, std::size_t& framesRead,
                       std::int64_t* timestamp) override
    {
        asked = format;
        const std::size_t produced = std::min(frames, limit);
        auto* out = static_cast<std::int16_t*>(data);
        for (std::size_t i = 0; i < produced * format.channels; ++i) {
            out[i] = static_cast<std::int16_t>(1000 + i / format.channels);
        }
        framesRead = produced;
        if (timestamp != nullptr) {
            *timestamp = 77;
        }
        return result;
    }

    RawAudioFormat asked;
    std::size_t limit = SIZE_MAX;
    Result result = Result::Ok;
};

struct Played {
    std::vector<std::int16_t> samples;
    std::size_t written = 0;
    std::int64_t elapsed = 0;
    std::int32_t returned = 0;
};

Played play(AudioTransportImpl& transport, std::size_t frames, std::size_t channels)
{
    Played played;
    played.samples.assign(frames * channels, -1);
    std::int64_t ntp = 5;
    played.returned = transport.NeedMorePlayData(frames, channels * 2, channels, 48000, played.samples.data(), played.written,
                                                 &played.elapsed, &ntp);
    EXPECT_EQ(ntp, 5);
    return played;
}

TEST(AudioTransportTest, PlaysSilenceWithoutASource)
{
    AudioTransportImpl transport(200);
    const Played played = play(transport, 480, 2);
    EXPECT_EQ(played.returned, 0);
    EXPECT_EQ(played.written, 960u);
    EXPECT_EQ(played.samples, std::vector<std::int16_t>(960, 0));
}

TEST(AudioTransportTest, FillsFromTheSourceInTheAskedFormatAndPadsAShortBlock)
{
    AudioTransportImpl transport(200);
    auto source = std::make_shared<FakeAdaptiveSource>();
    source->limit = 240;
    transport.setSource(source);
    EXPECT_TRUE(transport.hasSource());
    const Played played = play(transport, 480, 2);
    EXPECT_EQ(played.returned, 0);
    EXPECT_EQ(played.written, 960u);
    EXPECT_EQ(source->asked.sampleRate, 48000);
    EXPECT_EQ(source->asked.channels, 2u);
    EXPECT_EQ(source->asked.bitsPerSample, 16);
    EXPECT_EQ(played.elapsed, 77);
    EXPECT_EQ(played.samples[479], 1239);
    EXPECT_EQ(played.samples[480], 0);
    EXPECT_EQ(played.samples[959], 0);

    source->result = Result::Failure;
    EXPECT_EQ(play(transport, 480, 2).returned, -1);

    transport.setSource(nullptr);
    EXPECT_FALSE(transport.hasSource());
    EXPECT_EQ(play(transport, 480, 1).samples, std::vector<std::int16_t>(480, 0));
}

class LevelTest : public testing::Test {
protected:
    std::int32_t record(const std::vector<std::int16_t>& samples, std::size_t frames, std::size_t channels)
    {
        std::uint32_t newLevel = 0;
        return transport.RecordedDataIsAvailable(samples.data(), frames, 2 * channels, channels, 48000, 0, 0, 0, false, newLevel);
    }

    AudioTransportImpl transport{200};
    std::vector<std::int32_t> levels;
};

TEST_F(LevelTest, ReportsTheRmsLevelOfEverythingSinceTheLastReport)
{
    struct Case {
        const char* what;
        std::int16_t value;
        std::int32_t level;
    };
    const Case cases[] = {
        {"silence", 0, 127},
        {"full scale", 32767, 0},
        {"negative full scale", -32767, 0},
        {"a tenth of full scale", 3277, 20},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        AudioTransportImpl fresh(200);
        std::vector<std::int32_t> reported;
        fresh.setLevelCallback([&](std::int32_t level) { reported.push_back(level); });
        std::uint32_t newLevel = 0;
        const std::vector<std::int16_t> block(480, row.value);
        EXPECT_EQ(fresh.RecordedDataIsAvailable(block.data(), 480, 2, 1, 48000, 0, 0, 0, false, newLevel), 0);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], row.level);
    }
}

TEST_F(LevelTest, ReportsAtMostOncePerIntervalAndMeasuresOnlyTheFirstValuesOfStereo)
{
    transport.setLevelCallback([&](std::int32_t level) { levels.push_back(level); });
    EXPECT_TRUE(transport.hasLevelCallback());
    // Stereo: the first 480 of 960 values are silent, the rest loud; only the silent ones count.
    std::vector<std::int16_t> stereo(960, 0);
    std::fill(stereo.begin() + 480, stereo.end(), 32767);
    EXPECT_EQ(record(stereo, 480, 2), 0);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0], 127);

    // Blocks every 10 ms: the next report comes only after 200 ms have passed.
    const std::vector<std::int16_t> loud(480, 32767);
    const auto start = std::chrono::steady_clock::now();
    while (levels.size() < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
        record(loud, 480, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1], 0);

    // Without a callback the meter goes on but nothing is reported.
    transport.setLevelCallback(nullptr);
    EXPECT_FALSE(transport.hasLevelCallback());
    std::this_thread::sleep_for(std::chrono::milliseconds(210));
    record(loud, 480, 1);
    EXPECT_EQ(levels.size(), 2u);
}

} // namespace

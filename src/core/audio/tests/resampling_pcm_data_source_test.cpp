#include "core/audio/resampling_pcm_data_source.h"

#include "test_support/default_log_capture.h"
#include "test_support/pulse_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using calls::ResamplingPcmDataSource;
using calls::ResamplingPcmDataSourceNonOwning;
using calls::transport::AudioChunkProvider;
using calls::transport::RawAudioFormat;
using Result = AudioChunkProvider::Result;

RawAudioFormat s16(int rate, int channels, int bits = 16)
{
    RawAudioFormat format(rate, channels);
    format.bitsPerSample = bits;
    return format;
}

// Frames whose samples count up from 1 (each channel of a frame gets the frame's number times the
// channel's), or a sine tone; a short read or a result when told.
class FakeSource final : public AudioChunkProvider {
public:
    explicit FakeSource(RawAudioFormat format)
        : m_format(format)
    {
    }

    RawAudioFormat getFormat() const override { return m_format; }

    Result getMoreData(void* data, std::size_t frames, std::size_t& framesRead, std::int64_t* timestamp) override
    {
        ++calls;
        askedFrames = frames;
        const std::size_t produced = shortRead ? std::min(frames, *shortRead) : frames;
        auto* out = static_cast<std::int16_t*>(data);
        for (std::size_t frame = 0; frame < produced; ++frame, ++m_frame) {
            for (std::size_t channel = 0; channel < m_format.channels; ++channel) {
                out[frame * m_format.channels + channel] = tone > 0
                    ? static_cast<std::int16_t>(8000 *
                                                std::sin(2 * std::numbers::pi * tone * double(m_frame) / m_format.sampleRate))
                    : static_cast<std::int16_t>((m_frame % 1000 + 1) * (channel + 1));
            }
        }
        framesRead = produced;
        if (timestamp != nullptr) {
            *timestamp = 1234;
        }
        return result;
    }

    RawAudioFormat m_format;
    Result result = Result::Ok;
    std::optional<std::size_t> shortRead;
    double tone = 0;
    int calls = 0;
    std::size_t askedFrames = 0;

private:
    std::size_t m_frame = 0;
};

class Resampler : public ResamplingPcmDataSource {
public:
    using ResamplingPcmDataSource::inputBuffer;
    using ResamplingPcmDataSource::Mode;
    using ResamplingPcmDataSource::mode;
    using ResamplingPcmDataSource::outputBuffer;
    using ResamplingPcmDataSource::ResamplingPcmDataSource;
};

TEST(ResamplingPcmDataSourceTest, ConvertsChannelsAndRatesIn10MsBlocks)
{
    struct Case {
        RawAudioFormat in;
        RawAudioFormat out;
        Resampler::Mode mode;
        std::size_t inputSamples;
        std::size_t outputSamples;
        std::size_t sourceFrames; // asked of the source per call
    };
    const Case cases[] = {
        {s16(48000, 1), s16(48000, 2), Resampler::Mode::MonoToStereo, 480, 960, 480},
        {s16(44100, 2), s16(48000, 1), Resampler::Mode::StereoToMono, 882, 441, 441},
        {s16(16000, 2), s16(48000, 2), Resampler::Mode::None, 0, 320, 160},
        {s16(44100, 2), s16(48000, 2), Resampler::Mode::None, 0, 882, 441},
        {s16(22050, 2), s16(48000, 2), Resampler::Mode::None, 0, 440, 220},
        {s16(8000, 1), s16(32000, 2), Resampler::Mode::MonoToStereo, 80, 160, 80},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.in.sampleRate << "x" << row.in.channels << " -> " << row.out.sampleRate << "x"
                                        << row.out.channels);
        auto source = std::make_shared<FakeSource>(row.in);
        Resampler resampler(source);
        const std::size_t frames = static_cast<std::size_t>(row.out.sampleRate / 100);
        std::vector<std::int16_t> out(frames * row.out.channels, -1);
        for (int call = 0; call < 3; ++call) {
            std::size_t framesRead = 0;
            std::int64_t timestamp = 0;
            EXPECT_EQ(resampler.getMoreData(row.out, out.data(), frames, framesRead, &timestamp), Result::Ok);
            EXPECT_EQ(framesRead, frames);
            EXPECT_EQ(timestamp, 1234);
        }
        EXPECT_EQ(resampler.mode(), row.mode);
        EXPECT_EQ(resampler.inputBuffer().samples.size(), row.inputSamples);
        EXPECT_EQ(resampler.outputBuffer().samples.size(), row.outputSamples);
        EXPECT_EQ(source->askedFrames, row.sourceFrames);
        EXPECT_EQ(source->calls, 3);
    }
}

TEST(ResamplingPcmDataSourceTest, DoublesMonoAndAveragesStereoAtTheSameRate)
{
    auto mono = std::make_shared<FakeSource>(s16(48000, 1));
    Resampler toStereo(mono);
    std::vector<std::int16_t> stereo(960);
    std::size_t framesRead = 0;
    ASSERT_EQ(toStereo.getMoreData(s16(48000, 2), stereo.data(), 480, framesRead, nullptr), Result::Ok);
    ASSERT_EQ(framesRead, 480u);
    for (std::size_t i = 0; i < 480; ++i) {
        ASSERT_EQ(stereo[2 * i], std::int16_t(i + 1));
        ASSERT_EQ(stereo[2 * i + 1], std::int16_t(i + 1));
    }

    // Left is n, right 2n: the mono sample is 3n / 2, truncated.
    auto two = std::make_shared<FakeSource>(s16(48000, 2));
    Resampler toMono(two);
    std::vector<std::int16_t> single(480);
    ASSERT_EQ(toMono.getMoreData(s16(48000, 1), single.data(), 480, framesRead, nullptr), Result::Ok);
    for (std::size_t i = 0; i < 480; ++i) {
        ASSERT_EQ(single[i], std::int16_t(3 * (i + 1) / 2));
    }
}

TEST(ResamplingPcmDataSourceTest, KeepsThePitchOfA44kStereoToneAt48k)
{
    auto source = std::make_shared<FakeSource>(s16(44100, 2));
    source->tone = 440;
    Resampler resampler(source);
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> block(480);
    for (int call = 0; call < 50; ++call) {
        std::size_t framesRead = 0;
        ASSERT_EQ(resampler.getMoreData(s16(48000, 1), block.data(), 480, framesRead, nullptr), Result::Ok);
        all.insert(all.end(), block.begin(), block.begin() + framesRead);
    }
    // Half a second, past the resampler's start.
    EXPECT_GT(rudiv::test_support::toneShare(all.data() + 4800, 19200, 48000, 440), 0.9);
}

TEST(ResamplingPcmDataSourceTest, PassesThroughWhenTheFormatsAgree)
{
    auto source = std::make_shared<FakeSource>(s16(48000, 1));
    source->result = Result::EndOfData;
    source->shortRead = 100;
    Resampler resampler(source);
    std::vector<std::int16_t> out(480, -1);
    std::size_t framesRead = 0;
    EXPECT_EQ(resampler.getMoreData(s16(48000, 1), out.data(), 480, framesRead, nullptr), Result::EndOfData);
    EXPECT_EQ(framesRead, 100u);
    EXPECT_EQ(out[99], 100);
    EXPECT_EQ(out[100], -1); // untouched, as the source left it
    EXPECT_EQ(resampler.outputBuffer().samples.size(), 0u);
}

TEST(ResamplingPcmDataSourceTest, RefusesWhatItCannotConvertEveryTime)
{
    struct Case {
        const char* what;
        RawAudioFormat in;
        RawAudioFormat out;
        const char* logged;
    };
    const Case cases[] = {
        {"four channels", s16(48000, 1), s16(48000, 4),
         "ResamplingPcmDataSourceNonOwning from 1 channels input to 4 channels output is not supported"},
        {"24-bit output", s16(48000, 1), s16(44100, 1, 24), "ResamplingPcmDataSourceNonOwning does not support non-16 bit PCM"},
        {"24-bit source", s16(44100, 1, 24), s16(48000, 1), "ResamplingPcmDataSourceNonOwning does not support non-16 bit PCM"},
        {"zero source rate", s16(0, 1), s16(48000, 1), ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        DefaultLogCapture log;
        auto source = std::make_shared<FakeSource>(row.in);
        Resampler resampler(source);
        std::vector<std::int16_t> out(1920, -1);
        for (int call = 0; call < 2; ++call) {
            std::size_t framesRead = 7;
            EXPECT_EQ(resampler.getMoreData(row.out, out.data(), 480, framesRead, nullptr), Result::Failure);
            EXPECT_EQ(framesRead, 0u);
        }
        EXPECT_EQ(source->calls, 0);
        EXPECT_EQ(out[0], -1);
        if (*row.logged != '\0') {
            EXPECT_EQ(log.count(row.logged), 2u) << log.text();
        }
    }
}

TEST(ResamplingPcmDataSourceTest, PadsAShortReadWithSilenceAndWarnsUnlessAtTheEnd)
{
    for (const Result result : {Result::Ok, Result::EndOfData}) {
        DefaultLogCapture log;
        auto source = std::make_shared<FakeSource>(s16(48000, 1));
        source->shortRead = 100;
        source->result = result;
        Resampler resampler(source);
        std::vector<std::int16_t> out(960, -1);
        std::size_t framesRead = 0;
        EXPECT_EQ(resampler.getMoreData(s16(48000, 2), out.data(), 480, framesRead, nullptr), result);
        EXPECT_EQ(framesRead, 480u);
        EXPECT_EQ(out[2 * 99], 100);
        EXPECT_EQ(out[2 * 100], 0);
        EXPECT_EQ(out[959], 0);
        EXPECT_EQ(log.count("ResamplingPcmDataSourceNonOwning got unfull audio frame: 100 of expected 480"),
                  result == Result::Ok ? 1u : 0u);
    }
}

TEST(ResamplingPcmDataSourceTest, AFailingSourceFailsTheCall)
{
    auto source = std::make_shared<FakeSource>(s16(44100, 1));
    source->result = Result::Failure;
    Resampler resampler(source);
    std::vector<std::int16_t> out(480, -1);
    std::size_t framesRead = 5;
    EXPECT_EQ(resampler.getMoreData(s16(48000, 1), out.data(), 480, framesRead, nullptr), Result::Failure);
    EXPECT_EQ(framesRead, 0u);
    EXPECT_EQ(out[0], -1);
}

// The resampler answers a destination below 10 ms with a negative count (or aborts, with checks
// on); that must neither become a frame count nor eat the source's audio.
TEST(ResamplingPcmDataSourceTest, ADestinationSmallerThan10MsFailsInsteadOfOverflowing)
{
    auto source = std::make_shared<FakeSource>(s16(44100, 1));
    Resampler resampler(source);
    std::vector<std::int16_t> out(480, -1);
    std::size_t framesRead = 9;
    EXPECT_EQ(resampler.getMoreData(s16(48000, 1), out.data(), 240, framesRead, nullptr), Result::Failure);
    EXPECT_EQ(framesRead, 0u);
    EXPECT_EQ(source->calls, 0);
    EXPECT_EQ(out[0], -1);
    // A full block afterwards works.
    EXPECT_EQ(resampler.getMoreData(s16(48000, 1), out.data(), 480, framesRead, nullptr), Result::Ok);
    EXPECT_EQ(framesRead, 480u);
}

TEST(ResamplingPcmDataSourceTest, FollowsAFormatChangeOfTheRequest)
{
    auto source = std::make_shared<FakeSource>(s16(44100, 2));
    Resampler resampler(source);
    std::vector<std::int16_t> out(960);
    std::size_t framesRead = 0;
    ASSERT_EQ(resampler.getMoreData(s16(48000, 1), out.data(), 480, framesRead, nullptr), Result::Ok);
    EXPECT_EQ(resampler.mode(), Resampler::Mode::StereoToMono);
    ASSERT_EQ(resampler.getMoreData(s16(16000, 2), out.data(), 160, framesRead, nullptr), Result::Ok);
    EXPECT_EQ(framesRead, 160u);
    EXPECT_EQ(resampler.mode(), Resampler::Mode::None);
    EXPECT_EQ(resampler.outputBuffer().samples.size(), 882u);
}

TEST(ResamplingPcmDataSourceTest, IsTheSameSourceOverTheSameProvider)
{
    auto source = std::make_shared<FakeSource>(s16(48000, 1));
    auto other = std::make_shared<FakeSource>(s16(48000, 1));
    ResamplingPcmDataSource owning(source);
    ResamplingPcmDataSourceNonOwning borrowing(source.get());
    ResamplingPcmDataSource elsewhere(other);
    EXPECT_TRUE(owning.isSameSource(borrowing));
    EXPECT_TRUE(borrowing.isSameSource(owning));
    EXPECT_TRUE(owning.isSameSource(owning));
    EXPECT_FALSE(owning.isSameSource(elsewhere));
    EXPECT_EQ(borrowing.getSourceFormat(), s16(48000, 1));

    // The owning one keeps its provider alive.
    std::weak_ptr<FakeSource> watched = other;
    other.reset();
    EXPECT_FALSE(watched.expired());
}

} // namespace

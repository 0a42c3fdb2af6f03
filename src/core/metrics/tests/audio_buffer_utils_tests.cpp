#include "core/metrics/audio_buffer_utils.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using calls::AudioBufferSilenceDetector;
using calls::transport::RawAudioFormat;

namespace {

std::unique_ptr<webrtc::AudioBuffer> buffer(int rate, float value)
{
    auto made = std::make_unique<webrtc::AudioBuffer>(rate, 1, rate, 1, rate, 1);
    std::fill_n(made->channels()[0], made->num_frames(), value);
    return made;
}

} // namespace

TEST(AudioBufferSilenceDetector, SilenceOfTheThresholdMutesAndSignalUnmutes)
{
    AudioBufferSilenceDetector detector(1000, RawAudioFormat(48000, 1));
    const auto silent = buffer(48000, 0.0F);
    const auto loud = buffer(48000, 8000.0F);
    for (int i = 1; i < 100; ++i) {
        ASSERT_EQ(detector.processAudioBuffer(*silent), AudioBufferSilenceDetector::NoChange) << i;
    }
    EXPECT_EQ(detector.processAudioBuffer(*silent), AudioBufferSilenceDetector::BecameMuted);
    EXPECT_EQ(detector.audioBufferState(), AudioBufferSilenceDetector::Muted);
    EXPECT_EQ(detector.processAudioBuffer(*silent), AudioBufferSilenceDetector::NoChange);

    EXPECT_EQ(detector.processAudioBuffer(*loud), AudioBufferSilenceDetector::BecameUnmuted);
    EXPECT_EQ(detector.processAudioBuffer(*loud), AudioBufferSilenceDetector::NoChange);
    // The silent time started again at 0.
    for (int i = 1; i < 100; ++i) {
        ASSERT_EQ(detector.processAudioBuffer(*silent), AudioBufferSilenceDetector::NoChange) << i;
    }
    EXPECT_EQ(detector.processAudioBuffer(*silent), AudioBufferSilenceDetector::BecameMuted);
}

TEST(AudioBufferSilenceDetector, BufferLengthIsWholeMilliseconds)
{
    // 441 frames at 44.1 kHz are 10 ms: 3 buffers reach 30 ms, 2 do not.
    AudioBufferSilenceDetector detector(30, RawAudioFormat(44100, 1));
    const auto silent = buffer(44100, 0.0F);
    EXPECT_EQ(detector.processAudioBuffer(*silent), AudioBufferSilenceDetector::NoChange);
    EXPECT_EQ(detector.processAudioBuffer(*silent), AudioBufferSilenceDetector::NoChange);
    EXPECT_EQ(detector.processAudioBuffer(*silent), AudioBufferSilenceDetector::BecameMuted);
}

TEST(CopyAudioBufferBands, CopiesEveryBandOfTheFirstChannel)
{
    const auto source = buffer(48000, 0.0F);
    for (std::size_t band = 0; band < source->num_bands(); ++band) {
        std::fill_n(source->split_bands(0)[band], source->num_frames_per_band(), 100.0F + float(band));
    }
    const auto destination = buffer(48000, 0.0F);
    calls::copyAudioBufferBands(*destination, *source);
    ASSERT_EQ(destination->num_bands(), 3U);
    for (std::size_t band = 0; band < destination->num_bands(); ++band) {
        const float* samples = destination->split_bands_const(0)[band];
        EXPECT_TRUE(std::all_of(samples, samples + destination->num_frames_per_band(), [band](float sample) {
            return sample == 100.0F + float(band);
        })) << band;
    }
}

TEST(CopyAudioBufferBands, ShapeMismatchIsReportedAndCopiesNothing)
{
    DefaultLogCapture log;
    const auto wide = buffer(48000, 5.0F);
    const auto narrow = buffer(16000, 0.0F);
    calls::copyAudioBufferBands(*narrow, *wide);
    EXPECT_TRUE(log.contains("Band number mismatch"));
    const auto eightKhz = buffer(8000, 7.0F);
    calls::copyAudioBufferBands(*narrow, *eightKhz);
    EXPECT_TRUE(log.contains("Number of frames per band mismatch"));
    const float* samples = narrow->split_bands_const(0)[0];
    EXPECT_TRUE(std::all_of(samples, samples + narrow->num_frames_per_band(), [](float sample) { return sample == 0.0F; }));
}

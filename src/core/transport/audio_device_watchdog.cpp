#include "core/transport/audio_device_watchdog.h"

#include <modules/audio_processing/audio_buffer.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <utility>

namespace calls::transport {

namespace {

// A window shorter than this absorbs buffers that arrive in bursts.
constexpr std::int64_t kMinWindowMs = 5;
constexpr double kMedianStepMs = 0.25;
constexpr double kAverageWeight = 0.05;

std::int64_t systemNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

AudioDeviceWatchdog::AudioDeviceWatchdog(std::string name, RestartRequest restartRequest, Clock clock)
    : m_name(std::move(name))
    , m_restartRequest(std::move(restartRequest))
    , m_clock(clock ? std::move(clock) : Clock(systemNowMs))
{
}

void AudioDeviceWatchdog::Initialize(int sampleRateHz, int channels)
{
    spdlog::info("AudioDeviceWatchdog::Initialize {} new format hz = {}, ch = {}", m_name, sampleRateHz, channels);
    std::lock_guard lock(m_mutex);
    m_sampleRate = sampleRateHz;
    m_channels = channels;
    m_resetRequested = true;
}

void AudioDeviceWatchdog::Process(webrtc::AudioBuffer* audio)
{
    if (audio)
        processFrames(audio->num_frames(), m_clock());
}

void AudioDeviceWatchdog::processFrames(std::size_t frames, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    if (m_lastTimeMs == 0 || m_resetRequested) {
        m_resetRequested = false;
        m_frames = 0;
        m_elapsedMs = 0;
        m_avgError = 0;
        m_medError = 0;
        m_lastTimeMs = nowMs;
        return;
    }
    m_frames += static_cast<double>(frames);
    m_elapsedMs += nowMs - m_lastTimeMs;
    if (m_elapsedMs <= kMinWindowMs) {
        m_lastTimeMs = nowMs;
        return;
    }
    // Infinite before the first format: no restart can be asked for then.
    const double expected = m_frames * 1000.0 / m_sampleRate;
    const double error = static_cast<double>(m_elapsedMs) - expected;
    if (error > m_medError)
        m_medError += kMedianStepMs;
    if (m_medError > error)
        m_medError -= kMedianStepMs;
    m_avgError += (error - m_avgError) * kAverageWeight;
    if (!(m_medError > expected || m_medError < -0.5 * expected)) {
        m_elapsedMs = 0;
        m_frames = 0;
        m_lastTimeMs = nowMs;
        return;
    }
    const double rate = static_cast<double>(frames) * 1000.0 / (expected + m_avgError);
    spdlog::error("AudioDeviceWatchdog: {} real audio rate = {} hz, restarting audio devices  err = avg:{}, med:{}, instant:{}   "
                  "rates = instant:{} ref:{}  frame={}",
                  m_name, rate, m_avgError, m_medError, error, m_elapsedMs, expected, frames);
    if (m_restartRequest)
        m_restartRequest();
    m_lastTimeMs = 0;
}

std::string AudioDeviceWatchdog::ToString() const { return "AudioDeviceWatchdog_" + m_name; }

} // namespace calls::transport

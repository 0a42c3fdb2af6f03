#include "audio_transport.h"

#include <api/array_view.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace calls {

class AudioTransportImpl::SpinLock {
public:
    explicit SpinLock(std::atomic_flag& flag)
        : m_flag(flag)
    {
        // The recording thread must not sleep on a mutex; the holder only swaps or calls a callback.
        while (m_flag.test_and_set(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
    ~SpinLock() { m_flag.clear(std::memory_order_release); }
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

private:
    std::atomic_flag& m_flag;
};

AudioTransportImpl::AudioTransportImpl(std::int64_t levelIntervalMs)
    : m_levelIntervalMs(levelIntervalMs)
{
}

AudioTransportImpl::~AudioTransportImpl() = default;

void AudioTransportImpl::setSource(std::shared_ptr<transport::AudioChunkAdaptiveProvider> source)
{
    std::lock_guard lock(m_sourceLock);
    m_source = std::move(source);
}

bool AudioTransportImpl::hasSource()
{
    std::lock_guard lock(m_sourceLock);
    return m_source != nullptr;
}

void AudioTransportImpl::setLevelCallback(AudioDeviceModule::MicrophoneLevelCallback callback)
{
    SpinLock lock(m_levelLock);
    std::swap(m_levelCallback, callback);
    callback = nullptr; // the old one goes before the lock does
}

bool AudioTransportImpl::hasLevelCallback()
{
    SpinLock lock(m_levelLock);
    return static_cast<bool>(m_levelCallback);
}

int32_t AudioTransportImpl::RecordedDataIsAvailable(const void* audioSamples, size_t nSamples, size_t, size_t, uint32_t, uint32_t,
                                                    int32_t, uint32_t, bool, uint32_t&)
{
    // Only the first nSamples values: for stereo that is the first half of the interleaved block.
    if (nSamples > 0) {
        m_rmsLevel.Analyze(rtc::ArrayView<const int16_t>(static_cast<const int16_t*>(audioSamples), nSamples));
    }
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (m_lastLevelReport != 0 && now - m_lastLevelReport <= m_levelIntervalMs * 1'000'000) {
        return 0;
    }
    const std::int32_t level = m_rmsLevel.Average();
    {
        SpinLock lock(m_levelLock);
        if (m_levelCallback) {
            m_levelCallback(level);
        }
    }
    m_lastLevelReport = now;
    return 0;
}

int32_t AudioTransportImpl::NeedMorePlayData(size_t nSamples, size_t nBytesPerSample, size_t nChannels, uint32_t samplesPerSec,
                                             void* audioSamples, size_t& nSamplesOut, int64_t* elapsed_time_ms, int64_t*)
{
    std::lock_guard lock(m_sourceLock);
    nSamplesOut = nSamples * nChannels;
    if (!m_source) {
        std::memset(audioSamples, 0, nSamples * nBytesPerSample);
        return 0;
    }
    transport::RawAudioFormat format(static_cast<std::int32_t>(samplesPerSec), nChannels);
    format.bitsPerSample = nChannels == 0 ? 0 : static_cast<std::int32_t>(8 * (nBytesPerSample / nChannels));
    size_t produced = 0;
    const auto result = m_source->getMoreData(format, audioSamples, nSamples, produced, elapsed_time_ms);
    if (produced < nSamples) {
        std::memset(static_cast<char*>(audioSamples) + produced * nBytesPerSample, 0, (nSamples - produced) * nBytesPerSample);
    }
    return result == transport::AudioChunkProvider::Result::Failure ? -1 : 0;
}

void AudioTransportImpl::PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) {}

} // namespace calls

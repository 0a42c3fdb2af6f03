#pragma once

// Lists that stand as one stage where WebRTC's audio processing takes one: custom processings run in
// order, echo detectors are all fed and the first one reports.

#include <api/scoped_refptr.h>
#include <modules/audio_processing/include/audio_processing.h>

#include <memory>
#include <string>
#include <vector>

namespace calls::transport {

class CustomProcessingList final : public webrtc::CustomProcessing {
public:
    void add(std::shared_ptr<webrtc::CustomProcessing> processing);
    bool empty() const { return m_members.empty(); }
    std::size_t size() const { return m_members.size(); }
    const std::vector<std::shared_ptr<webrtc::CustomProcessing>>& members() const { return m_members; }

    void Initialize(int sampleRateHz, int channels) override;
    void Process(webrtc::AudioBuffer* audio) override;
    std::string ToString() const override;
    void SetRuntimeSetting(webrtc::AudioProcessing::RuntimeSetting setting) override;

private:
    std::vector<std::shared_ptr<webrtc::CustomProcessing>> m_members;
};

// The member list is fixed once the audio processing holds the list: it takes no lock.
class EchoDetectorList : public webrtc::EchoDetector {
public:
    void add(rtc::scoped_refptr<webrtc::EchoDetector> detector);
    std::size_t size() const { return m_members.size(); }

    void Initialize(int captureSampleRateHz, int numCaptureChannels, int renderSampleRateHz, int numRenderChannels) override;
    void AnalyzeRenderAudio(rtc::ArrayView<const float> renderAudio) override;
    void AnalyzeCaptureAudio(rtc::ArrayView<const float> captureAudio) override;
    // The first member's; both values absent without a member.
    Metrics GetMetrics() const override;

private:
    std::vector<rtc::scoped_refptr<webrtc::EchoDetector>> m_members;
};

} // namespace calls::transport

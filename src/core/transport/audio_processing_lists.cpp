#include "core/transport/audio_processing_lists.h"

#include <utility>

namespace calls::transport {

void CustomProcessingList::add(std::shared_ptr<webrtc::CustomProcessing> processing)
{
    if (processing)
        m_members.push_back(std::move(processing));
}

void CustomProcessingList::Initialize(int sampleRateHz, int channels)
{
    for (const auto& member : m_members)
        member->Initialize(sampleRateHz, channels);
}

void CustomProcessingList::Process(webrtc::AudioBuffer* audio)
{
    for (const auto& member : m_members)
        member->Process(audio);
}

std::string CustomProcessingList::ToString() const
{
    std::string text = "CustomProcessingList(";
    for (std::size_t i = 0; i < m_members.size(); ++i)
        text += (i ? "," : "") + m_members[i]->ToString();
    return text + ")";
}

void CustomProcessingList::SetRuntimeSetting(webrtc::AudioProcessing::RuntimeSetting setting)
{
    for (const auto& member : m_members)
        member->SetRuntimeSetting(setting);
}

void EchoDetectorList::add(rtc::scoped_refptr<webrtc::EchoDetector> detector)
{
    if (detector)
        m_members.push_back(std::move(detector));
}

void EchoDetectorList::Initialize(int captureSampleRateHz, int numCaptureChannels, int renderSampleRateHz, int numRenderChannels)
{
    for (const auto& member : m_members)
        member->Initialize(captureSampleRateHz, numCaptureChannels, renderSampleRateHz, numRenderChannels);
}

void EchoDetectorList::AnalyzeRenderAudio(rtc::ArrayView<const float> renderAudio)
{
    for (const auto& member : m_members)
        member->AnalyzeRenderAudio(renderAudio);
}

void EchoDetectorList::AnalyzeCaptureAudio(rtc::ArrayView<const float> captureAudio)
{
    for (const auto& member : m_members)
        member->AnalyzeCaptureAudio(captureAudio);
}

webrtc::EchoDetector::Metrics EchoDetectorList::GetMetrics() const
{
    return m_members.empty() ? Metrics{} : m_members.front()->GetMetrics();
}

} // namespace calls::transport

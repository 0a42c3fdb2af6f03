#include "core/transport/video_encoder_usage_observer.h"

#include <api/video_codecs/scalability_mode.h>
#include <api/video_codecs/video_codec.h>
#include <fmt/format.h>

#include <utility>

namespace calls {

VideoEncoderUsageObserverImpl::VideoEncoderUsageObserverImpl(std::string name, std::weak_ptr<const void> owner, Publish publish)
    : m_name(std::move(name))
    , m_owner(std::move(owner))
    , m_publish(std::move(publish))
{
}

void VideoEncoderUsageObserverImpl::onInitEncode(const webrtc::VideoCodec* settings)
{
    // The usage counts from the latest initialisation.
    m_start = std::chrono::steady_clock::now();
    m_started = true;
    m_scalability.clear();
    if (settings) {
        if (const auto mode = settings->GetScalabilityMode()) {
            const auto text = webrtc::ScalabilityModeToString(*mode);
            m_scalability = fmt::format("scmode={}", std::string_view(text.data(), text.size()));
        }
    }
}

void VideoEncoderUsageObserverImpl::onRelease(const webrtc::VideoEncoder::EncoderInfo& info)
{
    if (!m_started)
        return;
    const auto owner = m_owner.lock();
    if (!owner)
        return;
    auto event = std::make_shared<events::CodecUsageStatsReady>();
    event->codec = m_name.empty() ? info.implementation_name : fmt::format("{}.{}", m_name, info.implementation_name);
    event->durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
    if (!m_scalability.empty())
        event->scalabilityMode = std::exchange(m_scalability, {});
    if (m_publish)
        m_publish(std::move(event));
}

VideoEncoderUsageObserverFactoryImpl::VideoEncoderUsageObserverFactoryImpl(std::weak_ptr<const void> owner,
                                                                           EventDispatcher* dispatcher)
    : VideoEncoderUsageObserverFactoryImpl(std::move(owner), [dispatcher](std::shared_ptr<events::CodecUsageStatsReady> event) {
        if (dispatcher)
            dispatcher->publish(std::move(event));
    })
{
}

VideoEncoderUsageObserverFactoryImpl::VideoEncoderUsageObserverFactoryImpl(std::weak_ptr<const void> owner,
                                                                           VideoEncoderUsageObserverImpl::Publish publish)
    : m_owner(std::move(owner))
    , m_publish(std::move(publish))
{
}

codecs::VideoEncoderUsageObserverUPtr VideoEncoderUsageObserverFactoryImpl::create(std::string_view encoderName)
{
    return std::make_unique<VideoEncoderUsageObserverImpl>(std::string(encoderName), m_owner, m_publish);
}

} // namespace calls

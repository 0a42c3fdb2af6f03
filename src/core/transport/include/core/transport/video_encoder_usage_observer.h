#pragma once

// How long each video encoder was in use and in which scalability mode: one CodecUsageStatsReady
// per release of an encoder, published while the session that made the factory lives.

#include "calls/codecs/codec_factory_dependencies.h"
#include "core/events/calls_event_dispatcher.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace calls {

class VideoEncoderUsageObserverImpl final : public codecs::VideoEncoderUsageObserver {
public:
    using Publish = std::function<void(std::shared_ptr<events::CodecUsageStatsReady>)>;

    VideoEncoderUsageObserverImpl(std::string name, std::weak_ptr<const void> owner, Publish publish);

    void onInitEncode(const webrtc::VideoCodec* settings) override;
    // Calls that do not overlap, from the encoder wrapper only.
    void onRelease(const webrtc::VideoEncoder::EncoderInfo& info) override;

private:
    std::string m_name;
    std::weak_ptr<const void> m_owner;
    Publish m_publish;
    std::chrono::steady_clock::time_point m_start;
    bool m_started = false;
    std::string m_scalability;
};

class VideoEncoderUsageObserverFactoryImpl final : public codecs::VideoEncoderUsageObserverFactory {
public:
    // The dispatcher must outlive the owner.
    VideoEncoderUsageObserverFactoryImpl(std::weak_ptr<const void> owner, EventDispatcher* dispatcher);
    // With the publication of its own (tests).
    VideoEncoderUsageObserverFactoryImpl(std::weak_ptr<const void> owner, VideoEncoderUsageObserverImpl::Publish publish);

    codecs::VideoEncoderUsageObserverUPtr create(std::string_view encoderName) override;

private:
    std::weak_ptr<const void> m_owner;
    VideoEncoderUsageObserverImpl::Publish m_publish;
};

} // namespace calls

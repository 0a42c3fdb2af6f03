#include "calls/codecs/ffmpeg/ffmpeg_factory.h"

#include "calls/codecs/ffmpeg/encoder.h"
#include "calls/codecs/metrics_codec_proxy.h"
#include "calls/codecs/software_factories.h"

#include <foundation/assert.h>

#include <api/video_codecs/h264_profile_level_id.h>
#include <api/video_codecs/video_encoder_software_fallback_wrapper.h>
#include <api/video_codecs/vp9_profile.h>
#include <media/engine/simulcast_encoder_adapter.h>

#include <spdlog/spdlog.h>

namespace calls::codecs::ffmpeg {
namespace {

webrtc::SdpVideoFormat makeH264Format(const std::string& profile, const char* packetizationMode)
{
    return webrtc::SdpVideoFormat(
        "H264", {{"profile-level-id", profile}, {"level-asymmetry-allowed", "1"}, {"packetization-mode", packetizationMode}});
}

webrtc::SdpVideoFormat makeVp9Format(const std::string& profile)
{
    return webrtc::SdpVideoFormat("VP9", {{"profile-id", profile}});
}

std::optional<std::string> h264ProfileText(webrtc::H264Profile profile, webrtc::H264Level level)
{
    const auto text = webrtc::H264ProfileLevelIdToString(webrtc::H264ProfileLevelId(profile, level));
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::string> profileString(int profile)
{
    const auto level = webrtc::H264Level::kLevel5_2;
    switch (profile) {
    case FF_PROFILE_H264_BASELINE:
        return h264ProfileText(webrtc::H264Profile::kProfileBaseline, level);
    case FF_PROFILE_H264_MAIN:
        return h264ProfileText(webrtc::H264Profile::kProfileMain, level);
    case FF_PROFILE_H264_HIGH:
        return h264ProfileText(webrtc::H264Profile::kProfileHigh, level);
    case FF_PROFILE_H264_HIGH_444_PREDICTIVE:
        return h264ProfileText(webrtc::H264Profile::kProfilePredictiveHigh444, level);
    case FF_PROFILE_H264_CONSTRAINED_BASELINE:
        return h264ProfileText(webrtc::H264Profile::kProfileConstrainedBaseline, level);
    case FF_PROFILE_VP9_0:
    case FF_PROFILE_VP9_1:
    case FF_PROFILE_VP9_2:
    case FF_PROFILE_VP9_3:
        return webrtc::VP9ProfileToString(static_cast<webrtc::VP9Profile>(profile));
    default:
        return std::nullopt;
    }
}

bool sameParameters(const webrtc::SdpVideoFormat& a, const webrtc::SdpVideoFormat& b)
{
    return a.name == b.name && a.parameters == b.parameters;
}

} // namespace

FFmpegFactory::FFmpegFactory(const std::shared_ptr<CodecManager>& manager, CodecType codecType, bool simulcast,
                             circles::WPtr<circles::MainMemoryPool>&& memoryPool, metrics::ManagerWPtr&& metricsManager,
                             std::weak_ptr<VideoEncoderUsageObserverFactory>&& usageObserverFactory)
    : m_codecType(codecType)
    , m_simulcast(simulcast)
    , m_codecManager(manager)
    , m_memoryPool(std::move(memoryPool))
    , m_metricsManager(std::move(metricsManager))
    , m_usageObserverFactory(std::move(usageObserverFactory))
{
}

std::vector<webrtc::SdpVideoFormat> FFmpegFactory::GetSupportedFormats() const
{
    if (m_formats.empty()) {
        collectFormats();
    }
    return m_formats;
}

void FFmpegFactory::collectFormats() const
{
    const auto manager = m_codecManager.lock();
    if (!manager) {
        return;
    }
    std::vector<webrtc::SdpVideoFormat> formats;
    for (const auto id : {AV_CODEC_ID_H264, AV_CODEC_ID_VP9}) {
        manager->ensureBackends(id, m_codecType);
        for (const AVCodec* codec : manager->getCodecs(id, m_codecType)) {
            auto own = getCodecFormats(codec);
            formats.insert(formats.end(), own.begin(), own.end());
        }
    }
    m_formats = std::move(formats);
    for (std::size_t i = 0; i < m_formats.size(); ++i) {
        spdlog::debug("FFmpegFactory supported format[{}]: {}", i, m_formats[i].ToString());
    }
}

std::vector<webrtc::SdpVideoFormat> FFmpegFactory::getCodecFormats(const AVCodec* codec) const
{
    std::vector<webrtc::SdpVideoFormat> formats;
    if (!codec->profiles) {
        spdlog::info("FFmpegFactory: AVCodec {} has no profiles info, adding default encoder profiles", codec->name);
        if (codec->id == AV_CODEC_ID_H264) {
            const auto level = m_simulcast ? webrtc::H264Level::kLevel5_2 : webrtc::H264Level::kLevel3_1;
            for (const auto profile : {webrtc::H264Profile::kProfileBaseline, webrtc::H264Profile::kProfileConstrainedBaseline,
                                       webrtc::H264Profile::kProfileMain}) {
                const auto profileText = h264ProfileText(profile, level);
                CALLS_ASSERT(profileText.has_value());
                if (profileText) {
                    formats.push_back(makeH264Format(*profileText, "1"));
                    formats.push_back(makeH264Format(*profileText, "0"));
                }
            }
        } else if (codec->id == AV_CODEC_ID_VP9) {
            formats.push_back(makeVp9Format(webrtc::VP9ProfileToString(webrtc::VP9Profile::kProfile0)));
            formats.push_back(makeVp9Format(webrtc::VP9ProfileToString(webrtc::VP9Profile::kProfile2)));
        } else {
            CALLS_ASSERT_MSG(false, "Unsupported codec");
        }
        return formats;
    }
    for (const AVProfile* entry = codec->profiles; entry->profile != FF_PROFILE_UNKNOWN; ++entry) {
        const auto text = profileString(entry->profile);
        if (!text) {
            continue;
        }
        spdlog::info("FFmpegFactory detected video codec of {} with profile {}", codec->name, *text);
        if (codec->id == AV_CODEC_ID_H264) {
            formats.push_back(makeH264Format(*text, "1"));
            formats.push_back(makeH264Format(*text, "0"));
        } else if (codec->id == AV_CODEC_ID_VP9) {
            formats.push_back(makeVp9Format(*text));
        } else {
            CALLS_ASSERT_MSG(false, "Unsupported codec");
        }
    }
    return formats;
}

webrtc::VideoEncoderFactory::CodecSupport FFmpegFactory::QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                                                           absl::optional<std::string> scalabilityMode) const
{
    if (scalabilityMode && *scalabilityMode != "L1T1") {
        return {};
    }
    const auto manager = m_codecManager.lock();
    if (!manager) {
        return {};
    }
    const auto codec = codecFromName(format.name);
    if (!manager->isCodecEnabled(codec)) {
        return {};
    }
    CodecSupport support;
    support.is_supported = manager->hasBackends(toAVCodecID(codec), m_codecType);
    support.is_power_efficient = true;
    return support;
}

std::unique_ptr<webrtc::VideoEncoder> FFmpegFactory::CreateVideoEncoder(const webrtc::SdpVideoFormat& format)
{
    const auto manager = m_codecManager.lock();
    if (!manager) {
        return nullptr;
    }
    const auto codec = codecFromName(format.name);
    if (!manager->isCodecEnabled(codec)) {
        return nullptr;
    }
    auto parameters = std::map<std::string, std::string>(format.parameters.begin(), format.parameters.end());
    auto encoder = std::make_unique<Encoder>(manager->createCodecContext(toAVCodecID(codec), m_codecType, std::move(parameters)),
                                             m_memoryPool);
    VideoEncoderUsageObserverUPtr observer;
    if (const auto observers = m_usageObserverFactory.lock()) {
        observer = observers->create({});
    }
    return makeVideoEncoderProxy(std::move(encoder), m_metricsManager, "ffenc", std::move(observer));
}

VideoEncoderFactory::VideoEncoderFactory(std::shared_ptr<CodecManager> manager,
                                         circles::WPtr<circles::MainMemoryPool>&& memoryPool,
                                         CodecFactoryDependencies&& dependencies, const EncoderOptions& options,
                                         bool softwareFallback)
    : m_codecManager(manager)
    , m_memoryPool(memoryPool)
    , m_codecAdaptation(std::move(dependencies.codecAdaptation))
    , m_ffmpegFactory(manager, CodecType::ENCODER, options.simulcastHardware, std::move(memoryPool),
                      metrics::ManagerWPtr(dependencies.metricsManager),
                      std::weak_ptr<VideoEncoderUsageObserverFactory>(dependencies.usageObserverFactory))
{
    auto software = createSoftwareEncoderFactory(
        m_memoryPool, {{}, dependencies.metricsManager, dependencies.usageObserverFactory}, options, softwareFallback);
    m_softwareFactory = std::move(software.factory);
    m_fallbackFactory = software.plain;
    initFormats();
}

VideoEncoderFactory::~VideoEncoderFactory() = default;

void VideoEncoderFactory::initFormats()
{
    const std::lock_guard lock(m_mutex);
    m_formats = m_ffmpegFactory.GetSupportedFormats();
    if (m_softwareFactory) {
        for (const auto& format : m_softwareFactory->GetSupportedFormats()) {
            const auto same =
                std::find_if(m_formats.begin(), m_formats.end(), [&](const auto& e) { return sameParameters(e, format); });
            if (same != m_formats.end()) {
                same->scalability_modes = format.scalability_modes;
                continue;
            }
            const auto sameName = [&](const webrtc::SdpVideoFormat& e) { return e.name == format.name; };
            const auto first = std::find_if(m_formats.begin(), m_formats.end(), sameName);
            if (first == m_formats.end()) {
                m_formats.push_back(format);
            } else {
                m_formats.insert(std::find_if_not(first, m_formats.end(), sameName), format);
            }
        }
    }
    for (std::size_t i = 0; i < m_formats.size(); ++i) {
        spdlog::debug("VideoEncoderFactory supported format[{}]: {}", i, m_formats[i].ToString());
    }
}

std::vector<webrtc::SdpVideoFormat> VideoEncoderFactory::GetSupportedFormats() const
{
    const std::lock_guard lock(m_mutex);
    return m_formats;
}

webrtc::VideoEncoderFactory::CodecSupport
VideoEncoderFactory::QueryCodecSupport(const webrtc::SdpVideoFormat& format, absl::optional<std::string> scalabilityMode) const
{
    const auto hardware = m_ffmpegFactory.QueryCodecSupport(format, scalabilityMode);
    if (hardware.is_supported) {
        return hardware;
    }
    return m_softwareFactory ? m_softwareFactory->QueryCodecSupport(format, scalabilityMode) : CodecSupport{};
}

std::unique_ptr<webrtc::VideoEncoder> VideoEncoderFactory::CreateVideoEncoder(const webrtc::SdpVideoFormat& format)
{
    const auto text = format.ToString();
    spdlog::debug("Video encoder: creation request for format: {}", text);
    {
        const std::lock_guard lock(m_mutex);
        if (!format.IsCodecInList(m_formats)) {
            spdlog::debug("Video encoder: codec not found for {}", text);
            return nullptr;
        }
    }
    if (m_ffmpegFactory.simulcast()) {
        // WebRTC's own adapter: this package's has no field-trials view nor scaler to hand over.
        auto adapter = std::make_unique<webrtc::SimulcastEncoderAdapter>(&m_ffmpegFactory, m_fallbackFactory, format);
        if (!adapter->GetEncoderInfo().is_hardware_accelerated) {
            spdlog::info("Video encoder: created software-only for {}", text);
        } else if (!m_fallbackFactory) {
            spdlog::info("Video encoder: created hardware for {}", text);
        } else {
            spdlog::info("Video encoder: created hardware with software fallback for {}", text);
        }
        return adapter;
    }
    auto software = m_softwareFactory ? m_softwareFactory->CreateVideoEncoder(format) : nullptr;
    auto hardware = m_ffmpegFactory.CreateVideoEncoder(format);
    if (!hardware) {
        if (software) {
            spdlog::info("Video encoder: created software-only for {}", text);
        } else {
            spdlog::error("Video encoder: create failed for {}", text);
        }
        return software;
    }
    if (!software) {
        spdlog::info("Video encoder: created hardware for {}", text);
        return hardware;
    }
    spdlog::info("Video encoder: created hardware with software fallback for {}", text);
    return webrtc::CreateVideoEncoderSoftwareFallbackWrapper(std::move(software), std::move(hardware), false);
}

std::unique_ptr<webrtc::VideoEncoderFactory::EncoderSelectorInterface> VideoEncoderFactory::GetEncoderSelector() const
{
    return std::make_unique<internal::VideoEncoderSelector>(m_codecAdaptation, GetSupportedFormats());
}

} // namespace calls::codecs::ffmpeg

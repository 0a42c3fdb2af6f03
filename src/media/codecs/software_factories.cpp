#include "calls/codecs/software_factories.h"

#include "calls/codecs/codec_types.h"
#include "calls/codecs/field_trials_map.h"
#include "calls/codecs/metrics_codec_proxy.h"

#include <api/video_codecs/h264_profile_level_id.h>
#include <api/video_codecs/video_decoder_factory_template_libvpx_vp8_adapter.h>
#include <api/video_codecs/video_decoder_factory_template_libvpx_vp9_adapter.h>
#include <api/video_codecs/video_decoder_factory_template_open_h264_adapter.h>
#include <api/video_codecs/video_encoder_factory_template.h>
#include <api/video_codecs/video_encoder_factory_template_libvpx_vp8_adapter.h>
#include <api/video_codecs/video_encoder_factory_template_libvpx_vp9_adapter.h>
#include <api/video_codecs/video_encoder_factory_template_open_h264_adapter.h>
#include <media/base/media_constants.h>
#include <media/engine/simulcast_encoder_adapter.h>
#include <modules/video_coding/codecs/h264/include/h264.h>
#include <modules/video_coding/svc/scalability_mode_util.h>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace calls::codecs {
namespace {

using EncoderTemplate =
    webrtc::VideoEncoderFactoryTemplate<webrtc::OpenH264EncoderTemplateAdapter, webrtc::LibvpxVp8EncoderTemplateAdapter,
                                        webrtc::LibvpxVp9EncoderTemplateAdapter>;

std::vector<webrtc::SdpVideoFormat> appendNew(std::vector<webrtc::SdpVideoFormat> list,
                                              const std::vector<webrtc::SdpVideoFormat>& later)
{
    for (const auto& format : later) {
        if (!VideoDecoderFactoryTemplate::IsFormatInList(format, list)) {
            list.push_back(format);
        }
    }
    return list;
}

template <typename Adapter, typename... Rest>
std::vector<webrtc::SdpVideoFormat> decoderFormats()
{
    auto formats = Adapter::SupportedFormats();
    if constexpr (sizeof...(Rest) > 0) {
        formats = appendNew(std::move(formats), decoderFormats<Rest...>());
    }
    return formats;
}

template <typename Adapter, typename... Rest>
std::unique_ptr<webrtc::VideoDecoder> createDecoder(const webrtc::SdpVideoFormat& format)
{
    if (VideoDecoderFactoryTemplate::IsFormatInList(format, Adapter::SupportedFormats())) {
        return Adapter::CreateDecoder(format);
    }
    if constexpr (sizeof...(Rest) > 0) {
        return createDecoder<Rest...>(format);
    }
    return nullptr;
}

#define DECODER_ADAPTERS                                                                                                         \
    webrtc::OpenH264DecoderTemplateAdapter, webrtc::LibvpxVp8DecoderTemplateAdapter, webrtc::LibvpxVp9DecoderTemplateAdapter

std::vector<webrtc::SdpVideoFormat> h264Level52Formats()
{
    std::vector<webrtc::SdpVideoFormat> formats;
    for (const auto profile : {webrtc::H264Profile::kProfileBaseline, webrtc::H264Profile::kProfileConstrainedBaseline,
                               webrtc::H264Profile::kProfileMain}) {
        for (const auto* mode : {"1", "0"}) {
            formats.push_back(webrtc::CreateH264Format(profile, webrtc::H264Level::kLevel5_2, mode));
        }
    }
    return formats;
}

} // namespace

bool VideoDecoderFactoryTemplate::IsFormatInList(const webrtc::SdpVideoFormat& format,
                                                 const std::vector<webrtc::SdpVideoFormat>& list)
{
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.IsSameCodec(format); });
}

std::vector<webrtc::SdpVideoFormat> VideoDecoderFactoryTemplate::GetSupportedFormats() const
{
    return decoderFormats<DECODER_ADAPTERS>();
}

std::unique_ptr<webrtc::VideoDecoder> VideoDecoderFactoryTemplate::CreateVideoDecoder(const webrtc::SdpVideoFormat& format)
{
    return createDecoder<DECODER_ADAPTERS>(format);
}

namespace internal {

VideoDecoderFactory::VideoDecoderFactory(metrics::ManagerWPtr metricsManager)
    : m_factory(std::make_unique<VideoDecoderFactoryTemplate>())
    , m_metricsManager(std::move(metricsManager))
{
}

std::vector<webrtc::SdpVideoFormat> VideoDecoderFactory::GetSupportedFormats() const { return m_factory->GetSupportedFormats(); }

std::unique_ptr<webrtc::VideoDecoder> VideoDecoderFactory::CreateVideoDecoder(const webrtc::SdpVideoFormat& format)
{
    const auto manager = m_metricsManager;
    return makeVideoDecoderProxy(m_factory->CreateVideoDecoder(format), manager);
}

VideoEncoderFactory::VideoEncoderFactory(CodecFactoryDependencies&& dependencies, const bool& addH264Level52Formats)
    : m_codecAdaptation(std::move(dependencies.codecAdaptation))
    , m_factory(std::make_unique<EncoderTemplate>())
    , m_metricsManager(std::move(dependencies.metricsManager))
    , m_usageObserverFactory(std::move(dependencies.usageObserverFactory))
    , m_addH264Level52Formats(addH264Level52Formats)
{
    m_formats = m_factory->GetSupportedFormats();
    if (m_addH264Level52Formats) {
        const auto isH264 = [](const webrtc::SdpVideoFormat& format) { return format.name == cricket::kH264CodecName; };
        const auto first = std::find_if(m_formats.begin(), m_formats.end(), isH264);
        if (first != m_formats.end()) {
            const auto end = std::find_if_not(first, m_formats.end(), isH264);
            const auto added = h264Level52Formats();
            m_formats.insert(end, added.begin(), added.end());
        }
    }
    for (std::size_t i = 0; i < m_formats.size(); ++i) {
        spdlog::debug("InternalEncoderFactory supported format[{}]: {}", i, m_formats[i].ToString());
    }
}

VideoEncoderFactory::~VideoEncoderFactory() = default;

std::vector<webrtc::SdpVideoFormat> VideoEncoderFactory::GetSupportedFormats() const { return m_formats; }

webrtc::VideoEncoderFactory::CodecSupport
VideoEncoderFactory::QueryCodecSupport(const webrtc::SdpVideoFormat& format, absl::optional<std::string> scalabilityMode) const
{
    CodecSupport support;
    const auto match =
        std::find_if(m_formats.begin(), m_formats.end(), [&](const auto& entry) { return entry.IsSameCodec(format); });
    if (match == m_formats.end()) {
        return support;
    }
    if (!scalabilityMode) {
        support.is_supported = true;
        return support;
    }
    const auto mode = webrtc::ScalabilityModeFromString(*scalabilityMode);
    support.is_supported = mode &&
        std::find(match->scalability_modes.begin(), match->scalability_modes.end(), *mode) != match->scalability_modes.end();
    return support;
}

std::unique_ptr<webrtc::VideoEncoder> VideoEncoderFactory::CreateVideoEncoder(const webrtc::SdpVideoFormat& format)
{
    spdlog::debug("Video encoder: creation request for format: {}", format.ToString());
    auto encoder = m_factory->CreateVideoEncoder(format);
    VideoEncoderUsageObserverUPtr observer;
    if (const auto observers = m_usageObserverFactory.lock()) {
        observer = observers->create({});
    }
    auto proxy = makeVideoEncoderProxy(std::move(encoder), m_metricsManager, "webrtc", std::move(observer));
    if (proxy) {
        spdlog::info("Video encoder: created software-only for {}", format.ToString());
    } else {
        spdlog::error("Video encoder: create failed for {}", format.ToString());
    }
    return proxy;
}

std::unique_ptr<webrtc::VideoEncoderFactory::EncoderSelectorInterface> VideoEncoderFactory::GetEncoderSelector() const
{
    return std::make_unique<VideoEncoderSelector>(m_codecAdaptation, m_formats);
}

VideoEncoderSelector::VideoEncoderSelector(std::weak_ptr<CodecAdaptation> adaptation,
                                           const std::vector<webrtc::SdpVideoFormat>& supported)
    : m_adaptation(std::move(adaptation))
{
    if (const auto target = m_adaptation.lock()) {
        target->setSupportedEncoders(supported);
    }
}

void VideoEncoderSelector::OnCurrentEncoder(const webrtc::SdpVideoFormat& format)
{
    if (const auto target = m_adaptation.lock()) {
        target->setCurrentEncoder(format);
    }
}

absl::optional<webrtc::SdpVideoFormat> VideoEncoderSelector::preferred() const
{
    const auto target = m_adaptation.lock();
    if (!target) {
        return absl::nullopt;
    }
    auto format = target->getPreferredEncoder();
    return format ? absl::optional<webrtc::SdpVideoFormat>(std::move(*format)) : absl::nullopt;
}

absl::optional<webrtc::SdpVideoFormat> VideoEncoderSelector::OnAvailableBitrate(const webrtc::DataRate&) { return preferred(); }

absl::optional<webrtc::SdpVideoFormat> VideoEncoderSelector::OnResolutionChange(const webrtc::RenderResolution&)
{
    return preferred();
}

absl::optional<webrtc::SdpVideoFormat> VideoEncoderSelector::OnEncoderBroken() { return absl::nullopt; }

namespace {
const bool kWithLevel52 = true;
} // namespace

SimulcastVideoEncoderFactory::SimulcastVideoEncoderFactory(circles::WPtr<circles::MainMemoryPool>&& memoryPool,
                                                           CodecFactoryDependencies&& dependencies)
    : m_internalFactory(std::move(dependencies), kWithLevel52)
    , m_memoryPool(std::move(memoryPool))
{
}

std::vector<webrtc::SdpVideoFormat> SimulcastVideoEncoderFactory::GetSupportedFormats() const
{
    return m_internalFactory.GetSupportedFormats();
}

webrtc::VideoEncoderFactory::CodecSupport
SimulcastVideoEncoderFactory::QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                                absl::optional<std::string> scalabilityMode) const
{
    return m_internalFactory.QueryCodecSupport(format, std::move(scalabilityMode));
}

std::unique_ptr<webrtc::VideoEncoder> SimulcastVideoEncoderFactory::CreateVideoEncoder(const webrtc::SdpVideoFormat& format)
{
    static const std::string kVp9Name(toCodecName(Codec::VP9));
    if (format.name != kVp9Name) {
        return m_internalFactory.CreateVideoEncoder(format);
    }
    // This WebRTC's adapter takes neither a field-trials view nor a scaler: it scales with
    // CropAndScale and reads its overrides from the process-wide field trials.
    auto adapter = std::make_unique<webrtc::SimulcastEncoderAdapter>(&m_internalFactory, nullptr, format);
    spdlog::info("Video encoder: created software-only for {}", format.ToString());
    return adapter;
}

std::unique_ptr<webrtc::VideoEncoderFactory::EncoderSelectorInterface> SimulcastVideoEncoderFactory::GetEncoderSelector() const
{
    return m_internalFactory.GetEncoderSelector();
}

const webrtc::FieldTrialsView& getSimulcastAdapterFieldTrials()
{
    static const WebRTCFieldTrialsMap trials = [] {
        WebRTCFieldTrialsMap map;
        map.m_trials.emplace("WebRTC-SimulcastEncoderAdapter-GetEncoderInfoOverride",
                             "apply_alignment_to_all_simulcast_layers:0");
        return map;
    }();
    return trials;
}

} // namespace internal

SoftwareEncoderFactories createSoftwareEncoderFactory(circles::WPtr<circles::MainMemoryPool> memoryPool,
                                                      CodecFactoryDependencies&& dependencies, const EncoderOptions& options,
                                                      bool enabled)
{
    if (!enabled) {
        return {};
    }
    if (options.simulcastSoftware) {
        auto factory = std::make_unique<internal::SimulcastVideoEncoderFactory>(std::move(memoryPool), std::move(dependencies));
        auto* plain = &factory->internalFactory();
        return {std::move(factory), plain};
    }
    auto factory = std::make_unique<internal::VideoEncoderFactory>(std::move(dependencies), options.simulcastSoftware);
    auto* plain = factory.get();
    return {std::move(factory), plain};
}

} // namespace calls::codecs

#include "calls/codecs/ffmpeg/codec_manager.h"

#include <foundation/assert.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace calls::codecs::ffmpeg {

CodecContext::CodecContext(std::shared_ptr<CodecManager> manager, AVCodecID codecId, CodecType codecType,
                           std::map<std::string, std::string>&& formatParameters, AVDictionaryPtr options)
    : m_manager(std::move(manager))
    , m_codecId(codecId)
    , m_codecType(codecType)
    , m_formatParameters(std::move(formatParameters))
    , m_options(std::move(options))
{
}

CodecManager::CodecManager(CodecManagerConfig&& config)
    : m_config(std::move(config))
{
}

CodecManager::~CodecManager() = default;

std::vector<const AVCodec*> CodecManager::findCodecs(AVCodecID id, CodecType type) const
{
    // Software encoders never become back ends.
    static constexpr std::array<std::string_view, 3> kSkipped{"libx264", "libx264rgb", "h264_v4l2m2m"};
    std::vector<const AVCodec*> found;
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator)) {
        if (codec->id != id) {
            continue;
        }
        if ((type == CodecType::ENCODER && !av_codec_is_encoder(codec)) ||
            (type == CodecType::DECODER && !av_codec_is_decoder(codec))) {
            continue;
        }
        if (std::find(kSkipped.begin(), kSkipped.end(), std::string_view(codec->name)) != kSkipped.end()) {
            continue;
        }
        found.push_back(codec);
    }
    return found;
}

std::vector<CodecBackend> CodecManager::makeBackends(const std::vector<const AVCodec*>& candidates, CodecType type) const
{
    std::vector<CodecBackend> backends;
    for (const AVCodec* codec : candidates) {
        if (!isEnabled(codec)) {
            continue;
        }
        for (int index = 0;; ++index) {
            const AVCodecHWConfig* config = avcodec_get_hw_config(codec, index);
            if (!config) {
                break;
            }
            if (config->methods == AV_CODEC_HW_CONFIG_METHOD_AD_HOC) {
                continue;
            }
            if (std::string_view(codec->name) == "h264_amf" && config->pix_fmt == AV_PIX_FMT_DXVA2_VLD) {
                continue;
            }
            backends.push_back({codec, config, type});
        }
    }
    std::stable_sort(backends.begin(), backends.end(), [this](const CodecBackend& a, const CodecBackend& b) {
        const auto pa = m_config.getPriority(a);
        const auto pb = m_config.getPriority(b);
        if (pa != pb) {
            return pa > pb;
        }
        return m_config.matchesHwFramesPreference(a) && !m_config.matchesHwFramesPreference(b);
    });
    return backends;
}

void CodecManager::ensureBackendsLocked(AVCodecID id, CodecType type)
{
    const auto key = std::pair(id, type);
    if (m_backends.contains(key)) {
        return;
    }
    auto backends = makeBackends(findCodecs(id, type), type);
    for (const auto& backend : backends) {
        if (backend.hwConfig) {
            spdlog::info("Found codec config {}, priority = {}, type = {}, pixelFormats = {}, capabilities = {}, hwMethods = {}, "
                         "hwPixelFormat = {}",
                         toString(backend), m_config.getPriority(backend), toString(backend.type), pixelFormatsToString(backend),
                         capabilitiesToString(backend.codec->capabilities), hwConfigMethodsToString(backend.hwConfig->methods),
                         pixelFormatName(backend.hwConfig->pix_fmt));
        } else {
            spdlog::info("Found codec config {}, priority = {}, type = {}, pixelFormats = {}, capabilities = {}",
                         toString(backend), m_config.getPriority(backend), toString(backend.type), pixelFormatsToString(backend),
                         capabilitiesToString(backend.codec->capabilities));
        }
    }
    m_backends.emplace(key, std::move(backends));
}

void CodecManager::ensureBackends(AVCodecID id, CodecType type)
{
    const std::lock_guard lock(m_mutex);
    ensureBackendsLocked(id, type);
}

std::unordered_set<const AVCodec*> CodecManager::getCodecs(AVCodecID id, CodecType type) const
{
    const std::lock_guard lock(m_mutex);
    std::unordered_set<const AVCodec*> codecs;
    if (const auto found = m_backends.find(std::pair(id, type)); found != m_backends.end()) {
        for (const auto& backend : found->second) {
            codecs.insert(backend.codec);
        }
    }
    return codecs;
}

bool CodecManager::hasBackends(AVCodecID id, CodecType type) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_backends.find(std::pair(id, type));
    return found != m_backends.end() && !found->second.empty();
}

bool CodecManager::isCodecEnabled(Codec codec) const
{
    const std::lock_guard lock(m_mutex);
    if (m_disabledCodecs.contains(codec)) {
        return false;
    }
    const auto found = m_config.priorities().find(codec);
    return found != m_config.priorities().end() && !found->second.empty();
}

bool CodecManager::isEnabled(const AVCodec* ffmpegCodec) const
{
    if (!ffmpegCodec) {
        CALLS_ASSERT_MSG(ffmpegCodec, "AVCodec ptr is expected non-null");
        return false;
    }
    if (!ffmpegCodec->name) {
        CALLS_ASSERT_MSG(ffmpegCodec->name, "AVCodec name is expected non-null");
        return false;
    }
    return m_config.hasBackend(ffmpegCodec->id, ffmpegCodec->name);
}

CodecContext CodecManager::createCodecContext(AVCodecID id, CodecType type, std::map<std::string, std::string>&& formatParameters)
{
    ensureBackends(id, type);
    auto self = shared_from_this();
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, m_config.options().c_str(), "=", ",", 0);
    return CodecContext(std::move(self), id, type, std::move(formatParameters), AVDictionaryPtr(options));
}

std::optional<CodecBackend> CodecManager::getBackend(const CodecContext& context)
{
    const std::lock_guard lock(m_mutex);
    const auto backendIter = m_backends.find(std::pair(context.codecId(), context.codecType()));
    if (backendIter == m_backends.end()) {
        CALLS_ASSERT_MSG(backendIter != m_backends.end(), "Backends have to be initialized before any codec contexts");
        return std::nullopt;
    }
    for (const auto& backend : backendIter->second) {
        if (!context.blockedBackends.contains(backend)) {
            spdlog::debug("CodecManager::getConfig() -> {}", toString(backend));
            return backend;
        }
    }
    m_disabledCodecs.insert(toCodec(context.codecId()));
    return std::nullopt;
}

AVBufferRefPtr CodecManager::getDeviceContext(const CodecBackend& backend)
{
    if (!isHardwareBackend(backend)) {
        return {};
    }
    const auto type = backend.hwConfig->device_type;
    const std::lock_guard lock(m_deviceContextsMutex);
    try {
        auto& entries = m_deviceContexts[type];
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            if (!*entry) {
                return {};
            }
            if (type != AV_HWDEVICE_TYPE_QSV || av_buffer_get_ref_count(entry->get()) == 1) {
                return AVBufferRefPtr(av_buffer_ref(entry->get()));
            }
        }
        AVBufferRef* created = nullptr;
        const int error = av_hwdevice_ctx_create(&created, type, type == AV_HWDEVICE_TYPE_QSV ? "hw_any" : nullptr, nullptr, 0);
        if (error < 0) {
            entries.emplace_back();
            spdlog::info("Codec manager could not get device context for {}, error {}", hwDeviceTypeName(type), error);
            return {};
        }
        entries.emplace_back(av_buffer_ref(created));
        return AVBufferRefPtr(created);
    } catch (const std::exception& e) {
        spdlog::error("Codec manager could not get device context for {}, exception '{}'", hwDeviceTypeName(type), e.what());
    } catch (...) {
        spdlog::error("Codec manager could not get device context for {}, unknown error", hwDeviceTypeName(type));
    }
    return {};
}

} // namespace calls::codecs::ffmpeg

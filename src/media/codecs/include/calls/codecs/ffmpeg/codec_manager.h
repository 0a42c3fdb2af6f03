#pragma once

#include "calls/codecs/ffmpeg/codec_manager_config.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace calls::codecs::ffmpeg {

class CodecManager;

// What one FFmpeg encoder holds of the manager: the codec, its SDP parameters, the configured
// FFmpeg options and the back ends it has given up on.
class CodecContext {
public:
    CodecContext(std::shared_ptr<CodecManager> manager, AVCodecID codecId, CodecType codecType,
                 std::map<std::string, std::string>&& formatParameters, AVDictionaryPtr options);
    CodecContext(CodecContext&&) noexcept = default;
    CodecContext& operator=(CodecContext&&) noexcept = default;

    std::shared_ptr<CodecManager> manager() const { return m_manager; }
    AVCodecID codecId() const { return m_codecId; }
    CodecType codecType() const { return m_codecType; }
    const std::map<std::string, std::string>& formatParameters() const { return m_formatParameters; }
    const AVDictionary* avOptions() const { return m_options.get(); }

    std::set<CodecBackend, CodecBackendLess> blockedBackends;

private:
    std::shared_ptr<CodecManager> m_manager;
    AVCodecID m_codecId;
    CodecType m_codecType;
    std::map<std::string, std::string> m_formatParameters;
    AVDictionaryPtr m_options;
};

// Discovers and ranks the FFmpeg hardware back ends once per codec, hands each encoder the best one
// it has not blocked, and lends hardware device contexts (shared per type; QSV ones one at a time).
// Two mutexes, never held together: back ends, device contexts.
class CodecManager : public std::enable_shared_from_this<CodecManager> {
public:
    explicit CodecManager(CodecManagerConfig&& config);
    virtual ~CodecManager();
    CodecManager(const CodecManager&) = delete;
    CodecManager& operator=(const CodecManager&) = delete;

    const CodecManagerConfig& config() const { return m_config; }

    void ensureBackends(AVCodecID id, CodecType type);
    // Neither discovers.
    std::unordered_set<const AVCodec*> getCodecs(AVCodecID id, CodecType type) const;
    bool hasBackends(AVCodecID id, CodecType type) const;
    bool isCodecEnabled(Codec codec) const;
    bool isEnabled(const AVCodec* ffmpegCodec) const;

    // Throws std::bad_weak_ptr for a manager not owned by a shared pointer.
    CodecContext createCodecContext(AVCodecID id, CodecType type, std::map<std::string, std::string>&& formatParameters);
    // None left: the codec is disabled for as long as this manager lives.
    virtual std::optional<CodecBackend> getBackend(const CodecContext& context);
    virtual AVBufferRefPtr getDeviceContext(const CodecBackend& backend);

private:
    struct KeyHash {
        std::size_t operator()(const std::pair<AVCodecID, CodecType>& key) const
        {
            return std::hash<std::int64_t>()((static_cast<std::int64_t>(key.first) << 8) | static_cast<std::int64_t>(key.second));
        }
    };

    std::vector<const AVCodec*> findCodecs(AVCodecID id, CodecType type) const;
    std::vector<CodecBackend> makeBackends(const std::vector<const AVCodec*>& candidates, CodecType type) const;
    void ensureBackendsLocked(AVCodecID id, CodecType type);

    mutable std::mutex m_mutex;
    std::unordered_map<std::pair<AVCodecID, CodecType>, std::vector<CodecBackend>, KeyHash> m_backends;
    std::unordered_set<Codec> m_disabledCodecs;
    std::mutex m_deviceContextsMutex;
    // Per type, oldest first; an empty entry marks a failed creation.
    std::unordered_map<AVHWDeviceType, std::vector<AVBufferRefPtr>> m_deviceContexts;
    const CodecManagerConfig m_config;
};

} // namespace calls::codecs::ffmpeg

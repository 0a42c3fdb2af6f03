#include "core/transport/sdp_munging.h"

#include <media/base/codec.h>
#include <pc/session_description.h>

#include <algorithm>
#include <string>

namespace calls::transport {

namespace {

// Runs `change` on a copy of the codec list of every audio section and writes the copy back.
template <class Change>
void forEachAudioSection(webrtc::SessionDescriptionInterface& description, Change&& change)
{
    auto* session = description.description();
    if (!session)
        return;
    for (auto& content : session->contents()) {
        auto* media = content.media_description();
        auto* audio = media ? media->as_audio() : nullptr;
        if (!audio)
            continue;
        auto codecs = audio->codecs();
        change(codecs);
        audio->set_codecs(codecs);
    }
}

std::string flag(bool value) { return value ? "1" : "0"; }

} // namespace

void mungeSdpAddAudioNack(webrtc::SessionDescriptionInterface& description)
{
    forEachAudioSection(description, [](std::vector<cricket::AudioCodec>& codecs) {
        for (auto& codec : codecs) {
            codec.AddFeedbackParam(cricket::FeedbackParam("nack", ""));
            codec.AddFeedbackParam(cricket::FeedbackParam("nack", "pli"));
        }
    });
}

void mungeSdpPreferRed(webrtc::SessionDescriptionInterface& description, bool useRed)
{
    forEachAudioSection(description, [useRed](std::vector<cricket::AudioCodec>& codecs) {
        if (useRed)
            std::stable_partition(codecs.begin(), codecs.end(), [](const cricket::AudioCodec& c) { return c.name == "red"; });
    });
}

void mungeSdpOpusParameters(webrtc::SessionDescriptionInterface& description, const OpusSettings& settings)
{
    forEachAudioSection(description, [&settings](std::vector<cricket::AudioCodec>& codecs) {
        for (auto& codec : codecs) {
            if (codec.name != "opus")
                continue;
            if (settings.useFec)
                codec.SetParam("useinbandfec", flag(*settings.useFec));
            if (settings.useDtx)
                codec.SetParam("usedtx", flag(*settings.useDtx));
            if (settings.maxAverageBitrate)
                codec.SetParam("maxaveragebitrate", std::to_string(*settings.maxAverageBitrate));
            if (settings.dred)
                codec.SetParam("dred", std::to_string(*settings.dred));
        }
    });
}

void mungeSdpDisableStereo(webrtc::SessionDescriptionInterface& description)
{
    forEachAudioSection(description, [](std::vector<cricket::AudioCodec>& codecs) {
        for (auto& codec : codecs) {
            if (const auto found = codec.params.find("stereo"); found != codec.params.end())
                found->second = "0";
        }
    });
}

void reorderVideoCodecs(webrtc::SessionDescriptionInterface& description, const std::vector<webrtc::SdpVideoFormat>& formats,
                        const std::set<webrtc::RtpTransceiverDirection>& directions)
{
    auto* session = description.description();
    if (!session)
        return;
    for (auto& content : session->contents()) {
        auto* media = content.media_description();
        auto* video = media ? media->as_video() : nullptr;
        if (!video || (!directions.empty() && !directions.contains(video->direction())))
            continue;
        auto codecs = video->codecs();
        auto cursor = codecs.begin();
        for (const auto& format : formats) {
            if (cursor == codecs.end())
                break;
            std::vector<cricket::VideoCodec> matching;
            std::vector<cricket::VideoCodec> others;
            for (auto it = cursor; it != codecs.end(); ++it) {
                if (it->name != format.name) {
                    others.push_back(*it);
                    continue;
                }
                matching.push_back(*it);
                if (const auto next = std::next(it); next != codecs.end() && next->name == cricket::kRtxCodecName) {
                    matching.push_back(*next);
                    it = next;
                }
            }
            const auto offset = cursor - codecs.begin();
            std::copy(matching.begin(), matching.end(), cursor);
            std::copy(others.begin(), others.end(), cursor + static_cast<std::ptrdiff_t>(matching.size()));
            cursor = codecs.begin() + offset + static_cast<std::ptrdiff_t>(matching.size());
        }
        video->set_codecs(codecs);
    }
}

void mungeRemoteDescription(webrtc::SessionDescriptionInterface& description, const std::vector<webrtc::SdpVideoFormat>& formats)
{
    mungeSdpDisableStereo(description);
    reorderVideoCodecs(description, formats,
                       {webrtc::RtpTransceiverDirection::kRecvOnly, webrtc::RtpTransceiverDirection::kSendRecv});
}

std::vector<webrtc::SdpVideoFormat> getNegotiatedVideoCodecs(const webrtc::SessionDescriptionInterface& description)
{
    std::vector<webrtc::SdpVideoFormat> negotiated;
    const auto* session = description.description();
    if (!session)
        return negotiated;
    for (const auto& content : session->contents()) {
        const auto* media = content.media_description();
        const auto* video = media ? media->as_video() : nullptr;
        if (!video)
            continue;
        const auto direction = video->direction();
        if (direction != webrtc::RtpTransceiverDirection::kSendRecv && direction != webrtc::RtpTransceiverDirection::kSendOnly)
            continue;
        for (const auto& codec : video->codecs()) {
            webrtc::SdpVideoFormat format(codec.name, codec.params, codec.scalability_modes);
            const bool known = std::any_of(negotiated.begin(), negotiated.end(),
                                           [&](const webrtc::SdpVideoFormat& f) { return f.IsSameCodec(format); });
            if (!known)
                negotiated.push_back(std::move(format));
        }
    }
    return negotiated;
}

} // namespace calls::transport

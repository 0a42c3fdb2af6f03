#pragma once

// Rewrites of parsed session descriptions between their creation or parsing and their use: audio
// NACK, RED order, Opus parameters, stereo off, video codec order, and the video codecs an answer
// negotiated. They work on WebRTC's description objects, never on SDP text, and never throw for
// unusual content.

#include "core/transport/webrtc_types.h"

#include <api/jsep.h>
#include <api/rtp_transceiver_direction.h>
#include <api/video_codecs/sdp_video_format.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace calls::transport {

// Every audio codec announces generic NACK and picture-loss indication.
void mungeSdpAddAudioNack(webrtc::SessionDescriptionInterface& description);
// With `useRed`, "red" codecs move to the front of each audio section, keeping their order.
void mungeSdpPreferRed(webrtc::SessionDescriptionInterface& description, bool useRed);
void mungeSdpOpusParameters(webrtc::SessionDescriptionInterface& description, const OpusSettings& settings);
// An existing "stereo" parameter becomes "0"; none is added.
void mungeSdpDisableStereo(webrtc::SessionDescriptionInterface& description);
// Groups the video codecs of the selected sections (all with no directions) in the order of
// `formats`, each followed by the "rtx" right behind it; the rest keep their order at the end.
void reorderVideoCodecs(webrtc::SessionDescriptionInterface& description, const std::vector<webrtc::SdpVideoFormat>& formats,
                        const std::set<webrtc::RtpTransceiverDirection>& directions);
// Right after parsing a remote description: stereo off, and the sections the far end receives in
// take our preferred video codec order.
void mungeRemoteDescription(webrtc::SessionDescriptionInterface& description, const std::vector<webrtc::SdpVideoFormat>& formats);
// The distinct video codecs of the sections that send.
std::vector<webrtc::SdpVideoFormat> getNegotiatedVideoCodecs(const webrtc::SessionDescriptionInterface& description);

// The distinct SSRCs of the "a=ssrc:" lines of an SDP text, sorted as texts.
std::vector<std::string> extractSsrcs(const std::string& sdp);

} // namespace calls::transport

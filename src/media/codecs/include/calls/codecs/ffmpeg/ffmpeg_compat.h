#pragma once

// What newer FFmpeg offers that this one (5.1) spells differently.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace calls::codecs::ffmpeg::compat {

// The encoder's pixel formats ending in AV_PIX_FMT_NONE, or null when it accepts any. The codec
// context plays no part in 5.1: the list is the encoder's static one.
inline const AVPixelFormat* supportedPixelFormats(const AVCodec* codec, const AVCodecContext* /*context*/)
{
    return codec ? codec->pix_fmts : nullptr;
}

inline void markKeyFrame(AVFrame& frame)
{
    frame.key_frame = 1;
    frame.pict_type = AV_PICTURE_TYPE_I;
}

inline bool isKeyFrame(const AVFrame& frame) { return frame.key_frame != 0 && frame.pict_type == AV_PICTURE_TYPE_I; }

} // namespace calls::codecs::ffmpeg::compat

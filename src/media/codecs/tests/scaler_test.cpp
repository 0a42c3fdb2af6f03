#include "calls/codecs/video_frame_buffer_scaler_circles.h"
#include "frames.h"

#include <circles/main_mem/main_memory_pool.h>

#include <api/video/nv12_buffer.h>

#include <gtest/gtest.h>

namespace calls::codecs {
namespace {

class NativeBuffer : public webrtc::VideoFrameBuffer {
public:
    Type type() const override { return Type::kNative; }
    int width() const override { return 64; }
    int height() const override { return 64; }
    rtc::scoped_refptr<webrtc::I420BufferInterface> ToI420() override { return webrtc::I420Buffer::Create(64, 64); }
};

double meanY(const webrtc::I420BufferInterface& buffer)
{
    double sum = 0;
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            sum += buffer.DataY()[y * buffer.StrideY() + x];
        }
    }
    return sum / (buffer.width() * buffer.height());
}

TEST(FrameScalerTest, PoolScalerKeepsTheFormatAndThePictureLikeTheDefault)
{
    VideoFrameBufferScalerCircles pool(circles::getDefaultMainMemoryPool());
    rurud_webrtc::VideoFrameBufferScalerDefault plain;
    const auto source = test::syntheticPicture(1280, 720, 3);
    for (const auto [w, h] : {std::pair{640, 360}, std::pair{320, 180}}) {
        const auto scaled = pool.scale(source, w, h);
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(scaled->type(), webrtc::VideoFrameBuffer::Type::kI420);
        EXPECT_EQ(scaled->width(), w);
        EXPECT_EQ(scaled->height(), h);
        const auto reference = plain.scale(source, w, h);
        EXPECT_NEAR(meanY(*scaled->GetI420()), meanY(*reference->ToI420()), 1.0);
    }
    const auto nv12 = webrtc::NV12Buffer::Copy(*source);
    const auto scaledNv12 = pool.scale(nv12, 640, 360);
    ASSERT_NE(scaledNv12, nullptr);
    EXPECT_EQ(scaledNv12->type(), webrtc::VideoFrameBuffer::Type::kNV12);

    const auto native = pool.scale(rtc::make_ref_counted<NativeBuffer>(), 32, 32);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->width(), 32);
    EXPECT_EQ(pool.scale(nullptr, 32, 32), nullptr);
}

} // namespace
} // namespace calls::codecs

#include <circles/webrtc/video_frame.h>

#include <circles/libyuv/convert.h>

#include <api/make_ref_counted.h>

namespace circles::webrtc {

namespace {

using namespace circles::main_mem;
namespace wr = ::webrtc;

template <typename Interface, typename C>
class WebRtcPlanarYUV8BufferAdapter : public Interface {
public:
    WebRtcPlanarYUV8BufferAdapter(const C& container, const ImageMeta& meta)
        : m_container(container)
        , m_meta(meta)
    {
    }
    int width() const override { return m_container.planes[0].width; }
    int height() const override { return m_container.planes[0].height; }
    const std::uint8_t* DataY() const override { return m_container.planes[0].data; }
    const std::uint8_t* DataU() const override { return m_container.planes[1].data; }
    const std::uint8_t* DataV() const override { return m_container.planes[2].data; }
    int StrideY() const override { return m_container.planes[0].stride; }
    int StrideU() const override { return m_container.planes[1].stride; }
    int StrideV() const override { return m_container.planes[2].stride; }

protected:
    const C m_container;
    const ImageMeta m_meta;
};

using WebRtcI420BufferAdapter = WebRtcPlanarYUV8BufferAdapter<wr::I420BufferInterface, I420Container>;

class WebRtcI420ABufferAdapter : public WebRtcPlanarYUV8BufferAdapter<wr::I420ABufferInterface, I420AContainer> {
public:
    using WebRtcPlanarYUV8BufferAdapter::WebRtcPlanarYUV8BufferAdapter;
    const std::uint8_t* DataA() const override { return m_container.planes[3].data; }
    int StrideA() const override { return m_container.planes[3].stride; }
};

// A new I420 buffer of the default pool, converted from the wrapped planes; nothing is cached.
template <typename C>
rtc::scoped_refptr<wr::I420BufferInterface> convertToI420(const C& container, const ImageMeta& meta)
{
    const main_mem::Image source(Container(container), meta);
    auto converted = libyuv::allocateAndConvert<ContainerType::I420>(*getDefaultMainMemoryPool(), source, false);
    if (!converted)
        return nullptr;
    return rtc::make_ref_counted<WebRtcI420BufferAdapter>(std::get<I420Container>(converted.value().container),
                                                          converted.value().meta);
}

template <typename Interface, typename C>
class ConvertibleWebRtcPlanarYUV8BufferAdapter : public WebRtcPlanarYUV8BufferAdapter<Interface, C> {
public:
    using WebRtcPlanarYUV8BufferAdapter<Interface, C>::WebRtcPlanarYUV8BufferAdapter;
    rtc::scoped_refptr<wr::I420BufferInterface> ToI420() override { return convertToI420(this->m_container, this->m_meta); }
};

// WebRTC counts 16-bit strides in samples.
template <typename Interface, typename C>
class WebRtcPlanarYUV16BBufferAdapter : public Interface {
public:
    WebRtcPlanarYUV16BBufferAdapter(const C& container, const ImageMeta& meta)
        : m_container(container)
        , m_meta(meta)
    {
    }
    int width() const override { return m_container.planes[0].width; }
    int height() const override { return m_container.planes[0].height; }
    const std::uint16_t* DataY() const override { return m_container.planes[0].data; }
    const std::uint16_t* DataU() const override { return m_container.planes[1].data; }
    const std::uint16_t* DataV() const override { return m_container.planes[2].data; }
    int StrideY() const override { return m_container.planes[0].stride / 2; }
    int StrideU() const override { return m_container.planes[1].stride / 2; }
    int StrideV() const override { return m_container.planes[2].stride / 2; }
    rtc::scoped_refptr<wr::I420BufferInterface> ToI420() override { return convertToI420(m_container, m_meta); }

private:
    const C m_container;
    const ImageMeta m_meta;
};

class WebRtcNV12BufferAdapter : public wr::NV12BufferInterface {
public:
    WebRtcNV12BufferAdapter(const NV12Container& container, const ImageMeta& meta)
        : m_container(container)
        , m_meta(meta)
    {
    }
    int width() const override { return m_container.y.width; }
    int height() const override { return m_container.y.height; }
    const std::uint8_t* DataY() const override { return m_container.y.data; }
    const std::uint8_t* DataUV() const override { return reinterpret_cast<const std::uint8_t*>(m_container.uv.data); }
    int StrideY() const override { return m_container.y.stride; }
    int StrideUV() const override { return m_container.uv.stride; }
    rtc::scoped_refptr<wr::I420BufferInterface> ToI420() override { return convertToI420(m_container, m_meta); }

private:
    const NV12Container m_container;
    const ImageMeta m_meta;
};

// Keeps WebRTC's buffer alive for as long as an image points into it; the spans say where the pixels are.
class WebRtcToMainMemoryBufferAdapter final : public MainMemoryBufferBase {
public:
    explicit WebRtcToMainMemoryBufferAdapter(rtc::scoped_refptr<wr::VideoFrameBuffer> buffer)
        : m_buffer(std::move(buffer))
    {
    }

private:
    rtc::scoped_refptr<wr::VideoFrameBuffer> m_buffer;
};

bool wrappable(const Container& container)
{
    return std::holds_alternative<I420Container>(container) || std::holds_alternative<I420AContainer>(container) ||
        std::holds_alternative<I422Container>(container) || std::holds_alternative<I444Container>(container) ||
        std::holds_alternative<I010Container>(container) || std::holds_alternative<I210Container>(container) ||
        std::holds_alternative<NV12Container>(container);
}

template <typename T>
MainMemoryBufferSpan2d<T> span(const T* data, int width, int height, int strideBytes)
{
    return {const_cast<T*>(data), width, height, strideBytes};
}

template <typename C, typename B>
C planes8(const B& b)
{
    C c;
    c.planes[0] = span(b.DataY(), b.width(), b.height(), b.StrideY());
    c.planes[1] = span(b.DataU(), b.ChromaWidth(), b.ChromaHeight(), b.StrideU());
    c.planes[2] = span(b.DataV(), b.ChromaWidth(), b.ChromaHeight(), b.StrideV());
    return c;
}

template <typename C, typename B>
C planes16(const B& b)
{
    C c;
    c.planes[0] = span(b.DataY(), b.width(), b.height(), b.StrideY() * 2);
    c.planes[1] = span(b.DataU(), b.ChromaWidth(), b.ChromaHeight(), b.StrideU() * 2);
    c.planes[2] = span(b.DataV(), b.ChromaWidth(), b.ChromaHeight(), b.StrideV() * 2);
    return c;
}

} // namespace

rtc::scoped_refptr<wr::VideoFrameBuffer> wrap(const Container& container, const ImageMeta& meta)
{
    if (const auto* c = std::get_if<I420Container>(&container))
        return rtc::make_ref_counted<WebRtcI420BufferAdapter>(*c, meta);
    if (const auto* c = std::get_if<I420AContainer>(&container))
        return rtc::make_ref_counted<WebRtcI420ABufferAdapter>(*c, meta);
    if (const auto* c = std::get_if<I422Container>(&container))
        return rtc::make_ref_counted<ConvertibleWebRtcPlanarYUV8BufferAdapter<wr::I422BufferInterface, I422Container>>(*c, meta);
    if (const auto* c = std::get_if<I444Container>(&container))
        return rtc::make_ref_counted<ConvertibleWebRtcPlanarYUV8BufferAdapter<wr::I444BufferInterface, I444Container>>(*c, meta);
    if (const auto* c = std::get_if<I010Container>(&container))
        return rtc::make_ref_counted<WebRtcPlanarYUV16BBufferAdapter<wr::I010BufferInterface, I010Container>>(*c, meta);
    if (const auto* c = std::get_if<I210Container>(&container))
        return rtc::make_ref_counted<WebRtcPlanarYUV16BBufferAdapter<wr::I210BufferInterface, I210Container>>(*c, meta);
    if (const auto* c = std::get_if<NV12Container>(&container))
        return rtc::make_ref_counted<WebRtcNV12BufferAdapter>(*c, meta);
    CALLS_ASSERT_MSG(false, "Trying to wrap an unsupported main memory container into a webrtc::VideoFrameBuffer");
    return nullptr;
}

bool canWrap(const circles::Image& image)
{
    const auto* main = std::get_if<main_mem::Image>(&image.variant());
    return main && wrappable(main->container);
}

std::optional<wr::VideoFrame> wrapInVideoFrame(const circles::Image& image)
{
    if (std::holds_alternative<video_mem::Image>(image.variant()))
        CALLS_ASSERT_MSG(false, "Video memory container is not supported yet");
    if (!canWrap(image))
        return std::nullopt;
    const auto& main = std::get<main_mem::Image>(image.variant());
    const ImageMeta& meta = main.meta;
    wr::VideoFrame::Builder builder;
    builder.set_video_frame_buffer(wrap(main.container, meta))
        .set_timestamp_us(meta.timestampNs / 1000)
        .set_color_space(wr::ColorSpace(wr::ColorSpace::PrimaryID::kUnspecified, wr::ColorSpace::TransferID::kUnspecified,
                                        wr::ColorSpace::MatrixID::kUnspecified, toRangeID(meta.colorRange)))
        .set_rotation(toVideoRotation(meta.rotation));
    if (meta.updateRect)
        builder.set_update_rect(
            wr::VideoFrame::UpdateRect{meta.updateRect->x, meta.updateRect->y, meta.updateRect->w, meta.updateRect->h});
    return builder.build();
}

wr::VideoRotation toVideoRotation(ImageRotation rotation)
{
    switch (rotation) {
    case ImageRotation::Rotation0:
        return wr::kVideoRotation_0;
    case ImageRotation::Rotation90:
        return wr::kVideoRotation_90;
    case ImageRotation::Rotation180:
        return wr::kVideoRotation_180;
    case ImageRotation::Rotation270:
        return wr::kVideoRotation_270;
    }
    CALLS_UNREACHABLE();
    return wr::kVideoRotation_0;
}

wr::ColorSpace::RangeID toRangeID(ImageColorRange range)
{
    switch (range) {
    case ImageColorRange::Limited:
        return wr::ColorSpace::RangeID::kLimited;
    case ImageColorRange::Full:
        return wr::ColorSpace::RangeID::kFull;
    }
    CALLS_UNREACHABLE();
    return wr::ColorSpace::RangeID::kLimited;
}

Container wrapInVideoFrameBuffer(rtc::scoped_refptr<wr::VideoFrameBuffer> buffer)
{
    if (!buffer)
        return {};
    Container result;
    switch (buffer->type()) {
    case wr::VideoFrameBuffer::Type::kNative:
        CALLS_ASSERT_MSG(false, "Video memory container is not supported yet");
        return {};
    case wr::VideoFrameBuffer::Type::kI420:
        result = planes8<I420Container>(*buffer->GetI420());
        break;
    case wr::VideoFrameBuffer::Type::kI420A: {
        const auto* b = buffer->GetI420A();
        auto c = planes8<I420AContainer>(*b);
        c.planes[3] = span(b->DataA(), b->width(), b->height(), b->StrideA());
        result = c;
        break;
    }
    case wr::VideoFrameBuffer::Type::kI422:
        result = planes8<I422Container>(*buffer->GetI422());
        break;
    case wr::VideoFrameBuffer::Type::kI444:
        result = planes8<I444Container>(*buffer->GetI444());
        break;
    case wr::VideoFrameBuffer::Type::kI010:
        result = planes16<I010Container>(*buffer->GetI010());
        break;
    case wr::VideoFrameBuffer::Type::kI210:
        result = planes16<I210Container>(*buffer->GetI210());
        break;
    case wr::VideoFrameBuffer::Type::kNV12: {
        const auto* b = buffer->GetNV12();
        NV12Container c;
        c.y = span(b->DataY(), b->width(), b->height(), b->StrideY());
        c.uv = span(reinterpret_cast<const UV8Pixel*>(b->DataUV()), b->ChromaWidth(), b->ChromaHeight(), b->StrideUV());
        result = c;
        break;
    }
    default:
        CALLS_UNREACHABLE();
        return {};
    }
    auto handle = std::make_shared<WebRtcToMainMemoryBufferAdapter>(std::move(buffer));
    std::visit(
        [&handle](auto& c) {
            using C = circles::detail::Plain<decltype(c)>;
            if constexpr (circles::detail::isPlanar<C> || circles::detail::isSemiPlanar<C>) {
                c.buffers.push_back(handle);
                assertSubsampling(c);
            }
        },
        result);
    return result;
}

circles::Image wrapVideoFrame(const wr::VideoFrame& frame)
{
    return circles::Image(wrapInVideoFrameBuffer(frame.video_frame_buffer()), toImageMeta(frame));
}

circles::Image wrapVideoFrameAsI420(const wr::VideoFrame& frame)
{
    const ImageMeta meta = toImageMeta(frame);
    auto buffer = frame.video_frame_buffer();
    rtc::scoped_refptr<wr::I420BufferInterface> i420 = buffer ? buffer->ToI420() : nullptr;
    if (!i420)
        return circles::Image(Container{}, meta);
    return circles::Image(wrapInVideoFrameBuffer(i420), meta);
}

bool canWrap(const wr::VideoFrame& frame)
{
    const auto buffer = frame.video_frame_buffer();
    return buffer && buffer->type() != wr::VideoFrameBuffer::Type::kNative;
}

ImageMeta toImageMeta(const wr::VideoFrame& frame)
{
    ImageMeta meta;
    if (frame.has_update_rect()) {
        const auto r = frame.update_rect();
        meta.updateRect = calls::math::geometry::Rect{r.offset_x, r.offset_y, r.width, r.height};
    } else {
        meta.updateRect = calls::math::geometry::Rect{0, 0, frame.width(), frame.height()};
    }
    if (const auto& cs = frame.color_space()) {
        meta.colorRange = toColorRange(cs->range());
        meta.colorStandard = toColorStandard(cs->matrix());
    }
    meta.rotation = toRotation(frame.rotation());
    meta.timestampNs = frame.timestamp_us() * 1000;
    return meta;
}

ImageRotation toRotation(wr::VideoRotation rotation)
{
    switch (rotation) {
    case wr::kVideoRotation_0:
        return ImageRotation::Rotation0;
    case wr::kVideoRotation_90:
        return ImageRotation::Rotation90;
    case wr::kVideoRotation_180:
        return ImageRotation::Rotation180;
    case wr::kVideoRotation_270:
        return ImageRotation::Rotation270;
    }
    CALLS_UNREACHABLE();
    return ImageRotation::Rotation0;
}

ImageColorRange toColorRange(wr::ColorSpace::RangeID range)
{
    return range == wr::ColorSpace::RangeID::kFull ? ImageColorRange::Full : ImageColorRange::Limited;
}

ImageColorStandard toColorStandard(wr::ColorSpace::MatrixID matrix)
{
    switch (matrix) {
    case wr::ColorSpace::MatrixID::kBT470BG:
    case wr::ColorSpace::MatrixID::kSMPTE170M:
        return ImageColorStandard::BT601;
    case wr::ColorSpace::MatrixID::kBT2020_NCL:
    case wr::ColorSpace::MatrixID::kBT2020_CL:
        return ImageColorStandard::BT2020;
    default:
        return ImageColorStandard::BT709;
    }
}

} // namespace circles::webrtc

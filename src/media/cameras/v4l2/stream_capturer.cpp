#include "camera/stream_capturer.h"

#include "camera/platform_specific/v4l2_io.h"
#include "circles/native/copy_videodev2.h"
#include "foundation/assert.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace camera::platform_specific {

namespace {

constexpr std::uint32_t kRequestedBuffers = 20;
constexpr int kWaitMs = 5000;
constexpr std::uint32_t kMaxPlanes = 3;
constexpr std::uint32_t kFpsNumerator = 1000;

std::string errnoText(int error) { return std::strerror(error); }

} // namespace

// The buffers of one capture run: requested, mapped and queued on creation, released on destruction.
class PlatformStreamHelper {
public:
    PlatformStreamHelper(V4l2Io& io, int fd, std::uint32_t bufferType)
        : m_io(io)
        , m_fd(fd)
        , m_bufferType(bufferType)
    {
    }

    virtual ~PlatformStreamHelper()
    {
        if (m_buffers.empty())
            return;
        streamOff();
        for (const auto& buffer : m_buffers) {
            for (const auto& plane : buffer) {
                if (plane.data && plane.data != MAP_FAILED)
                    m_io.munmap(plane.data, plane.length);
            }
        }
        m_buffers.clear();
    }

    PlatformStreamHelper(const PlatformStreamHelper&) = delete;
    PlatformStreamHelper& operator=(const PlatformStreamHelper&) = delete;

    bool createAndMapBuffers(std::uint32_t count)
    {
        v4l2_requestbuffers request{};
        request.count = count;
        request.type = m_bufferType;
        request.memory = V4L2_MEMORY_MMAP;
        if (xioctl(m_io, m_fd, VIDIOC_REQBUFS, &request) != 0) {
            spdlog::error("createAndMapBuffers failed - no memory mapping support (errno = {})", errnoText(errno));
            return false;
        }
        if (request.count < 2) {
            spdlog::error("createAndMapBuffers: need more than 1 buffer");
            return false;
        }
        m_buffers.assign(request.count, {});
        for (std::uint32_t b = 0; b < request.count; ++b) {
            v4l2_plane planes[kMaxPlanes]{};
            v4l2_buffer buffer = describe(b, planes);
            if (xioctl(m_io, m_fd, VIDIOC_QUERYBUF, &buffer) != 0) {
                spdlog::error("createAndMapBuffers: VIDIOC_QUERYBUF failed (errno = {})", errnoText(errno));
                return false;
            }
            const std::uint32_t planeCount = isMultiPlanar() ? std::min(buffer.length, kMaxPlanes) : 1;
            for (std::uint32_t p = 0; p < planeCount; ++p) {
                const std::size_t length = isMultiPlanar() ? planes[p].length : buffer.length;
                const off_t offset = isMultiPlanar() ? off_t(planes[p].m.mem_offset) : off_t(buffer.m.offset);
                void* address = m_io.mmap(length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, offset);
                if (address == MAP_FAILED) {
                    spdlog::error("createAndMapBuffers: mmap failed for buf {}, plane {} (errno = {})", b, p, errnoText(errno));
                    return false;
                }
                m_buffers[b][p] = {address, length};
            }
        }
        return true;
    }

    bool queueAllBuffers()
    {
        for (std::uint32_t b = 0; b < m_buffers.size(); ++b) {
            v4l2_plane planes[kMaxPlanes]{};
            for (std::uint32_t p = 0; p < kMaxPlanes; ++p)
                planes[p].length = std::uint32_t(m_buffers[b][p].length);
            v4l2_buffer buffer = describe(b, planes);
            if (xioctl(m_io, m_fd, VIDIOC_QBUF, &buffer) != 0) {
                spdlog::error("VIDIOC_QBUF failed for buffer {} (errno={})", b, errnoText(errno));
                return false;
            }
        }
        return true;
    }

    bool streamOn()
    {
        int type = int(m_bufferType);
        if (xioctl(m_io, m_fd, VIDIOC_STREAMON, &type) != 0) {
            spdlog::error("VIDIOC_STREAMON failed (errno={})", errnoText(errno));
            return false;
        }
        return true;
    }

    bool streamOff()
    {
        int type = int(m_bufferType);
        if (xioctl(m_io, m_fd, VIDIOC_STREAMOFF, &type) != 0) {
            spdlog::error("VIDIOC_STREAMOFF failed (errno={})", errno);
            return false;
        }
        return true;
    }

    // The mapped planes of a buffer; empty for an index the driver never granted.
    std::vector<circles::native::MappedPlane> mappedPlanes(std::uint32_t index, std::uint32_t count) const
    {
        if (index >= m_buffers.size())
            return {};
        std::vector<circles::native::MappedPlane> planes;
        for (std::uint32_t p = 0; p < std::min(count, kMaxPlanes); ++p)
            planes.push_back(m_buffers[index][p]);
        return planes;
    }

    bool isMultiPlanar() const { return m_bufferType == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE; }

    // A memory-mapped buffer of our type; multi-planar ones point at `planes` (kMaxPlanes entries).
    v4l2_buffer describe(std::uint32_t index, v4l2_plane* planes) const
    {
        v4l2_buffer buffer{};
        buffer.type = m_bufferType;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (isMultiPlanar()) {
            buffer.m.planes = planes;
            buffer.length = kMaxPlanes;
        }
        return buffer;
    }

private:
    using MappedBuffer = std::array<circles::native::MappedPlane, kMaxPlanes>;

    V4l2Io& m_io;
    std::vector<MappedBuffer> m_buffers;
    int m_fd;
    std::uint32_t m_bufferType;
};

class StreamCapturerImpl {
public:
    StreamCapturerImpl(DeviceInfo deviceInfo, CaptureFormatInfo formatInfo, StreamCapturerCallback callback,
                       std::shared_ptr<circles::MainMemoryPool> pool)
        : m_deviceInfo(std::move(deviceInfo))
        , m_formatInfo(std::move(formatInfo))
        , m_cb(std::move(callback))
        , m_pool(std::move(pool))
        , m_io(v4l2Io())
    {
        CALLS_ASSERT(m_cb.onCpuDataCb);
        CALLS_ASSERT(m_cb.onStreamFinishedCb);
        m_bufferHook = [this](const v4l2_buffer& buffer, const v4l2_format& format, void* data) {
            if (m_cb.onPlatformDataCb)
                m_cb.onPlatformDataCb(PlatformFrameData{data, &format, &buffer, false});
        };
    }

    ~StreamCapturerImpl() { stop(); }

    bool init()
    {
        spdlog::info("StreamCapturerImpl::init called for {}, {}", toString(m_deviceInfo), toString(m_formatInfo));
        if (m_inited) {
            spdlog::info("StreamCapturerImpl is already inited");
            return true;
        }
        const std::string path = getDevicePath(m_deviceInfo);
        const int fd = m_io->open(path, O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            spdlog::error("Could not open device {} (errno = {})", path, errnoText(errno));
            stop();
            return false;
        }
        m_fd = fd;

        const std::uint32_t bufferType = m_formatInfo.platformDetails.bufferType;
        int type = int(bufferType);
        xioctl(*m_io, m_fd, VIDIOC_STREAMOFF, &type);
        v4l2_requestbuffers release{};
        release.type = bufferType;
        release.memory = V4L2_MEMORY_MMAP;
        xioctl(*m_io, m_fd, VIDIOC_REQBUFS, &release);

        const bool multiPlanar = bufferType == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
        const auto width = std::uint32_t(m_formatInfo.resolution.width);
        const auto height = std::uint32_t(m_formatInfo.resolution.height);
        const std::uint32_t fourcc = m_formatInfo.platformDetails.fourcc;
        std::memset(&m_format, 0, sizeof(m_format));
        m_format.type = bufferType;
        if (multiPlanar) {
            m_format.fmt.pix_mp.width = width;
            m_format.fmt.pix_mp.height = height;
            m_format.fmt.pix_mp.pixelformat = fourcc;
            m_format.fmt.pix_mp.field = V4L2_FIELD_NONE;
        } else {
            m_format.fmt.pix.width = width;
            m_format.fmt.pix.height = height;
            m_format.fmt.pix.pixelformat = fourcc;
            m_format.fmt.pix.field = V4L2_FIELD_NONE;
        }
        if (xioctl(*m_io, m_fd, VIDIOC_S_FMT, &m_format) != 0) {
            spdlog::error("Could not set the frame buffer format (errno = {})", errnoText(errno));
            stop();
            return false;
        }
        if (xioctl(*m_io, m_fd, VIDIOC_G_FMT, &m_format) != 0) {
            spdlog::error("Could not query the default format (errno = {})", errnoText(errno));
            stop();
            return false;
        }
        const bool matches = multiPlanar
            ? (m_format.fmt.pix_mp.width == width && m_format.fmt.pix_mp.height == height &&
               m_format.fmt.pix_mp.pixelformat == fourcc)
            : (m_format.fmt.pix.width == width && m_format.fmt.pix.height == height && m_format.fmt.pix.pixelformat == fourcc);
        if (!matches) {
            spdlog::error("Failed to set requested resolution and pixel format!");
            stop();
            return false;
        }

        v4l2_streamparm parm{};
        parm.type = bufferType;
        parm.parm.capture.timeperframe.numerator = kFpsNumerator;
        parm.parm.capture.timeperframe.denominator = std::uint32_t(m_formatInfo.fps * float(kFpsNumerator));
        if (xioctl(*m_io, m_fd, VIDIOC_S_PARM, &parm) != 0) {
            if (bufferType == V4L2_BUF_TYPE_VIDEO_CAPTURE) {
                spdlog::error("Could not set the frame rate (errno = {})", errnoText(errno));
                stop();
                return false;
            }
            spdlog::warn("Could not set the frame rate (errno = {})", errnoText(errno));
        }

        m_inited = true;
        m_stopRequested = false;
        m_thread = std::make_unique<std::thread>([this] { captureLoop(); });
        spdlog::info("StreamCapturerImpl init ok");
        return true;
    }

    void stop()
    {
        spdlog::info("StreamCapturerImpl: stop");
        m_stopRequested = true;
        if (m_thread) {
            m_thread->join();
            m_thread.reset();
            spdlog::info("StreamCapturerImpl: stopped capture thread");
        }
        m_inited = false;
        if (m_fd >= 0) {
            m_io->close(m_fd);
            m_fd = -1;
        }
    }

    void restart()
    {
        if (m_inited && !m_stopRequested && m_thread) {
            stop();
            init();
        }
    }

    bool isCapturing() const { return m_inited && !m_stopRequested && m_thread; }
    const DeviceInfo& deviceInfo() const { return m_deviceInfo; }
    const CaptureFormatInfo& formatInfo() const { return m_formatInfo; }

private:
    void captureLoop()
    {
        if (!m_inited)
            return;
        {
            PlatformStreamHelper helper(*m_io, m_fd, m_format.type);
            if (!helper.createAndMapBuffers(kRequestedBuffers)) {
                spdlog::error("StreamCapturerImpl: cannot map buffers");
            } else if (!helper.queueAllBuffers()) {
                spdlog::error("StreamCapturerImpl: cannot queue all buffers");
            } else if (!helper.streamOn()) {
                spdlog::error("StreamCapturerImpl: cannot turn the stream on");
            } else {
                runFrames(helper);
            }
        }
        // A run that ends without being asked to tells the owner, who may restart it.
        if (!m_stopRequested)
            m_cb.onStreamFinishedCb();
    }

    void runFrames(PlatformStreamHelper& helper)
    {
        const bool multiPlanar = helper.isMultiPlanar();
        while (!m_stopRequested) {
            const int ready = m_io->waitReadable(m_fd, kWaitMs);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                spdlog::error("Select failed (errno={})", errnoText(errno));
                return;
            }
            if (ready == 0) {
                spdlog::warn("Select timeout");
                return;
            }
            if (m_stopRequested)
                return;

            v4l2_plane planes[kMaxPlanes]{};
            v4l2_buffer buffer = helper.describe(0, planes);
            if (xioctl(*m_io, m_fd, VIDIOC_DQBUF, &buffer) != 0) {
                if (errno == EAGAIN)
                    continue;
                spdlog::error("VIDIOC_DQBUF error (errno={})", errnoText(errno));
                return;
            }
            const std::uint32_t planeCount = multiPlanar ? std::min(buffer.length, kMaxPlanes) : 1;
            const auto mapped = helper.mappedPlanes(buffer.index, planeCount);
            auto result = circles::native::allocateAndCopy(*m_pool, buffer, m_format, &mapped, m_bufferHook);
            circles::main_mem::Image image;
            if (result) {
                image = std::move(result.value());
                image.meta.timestampNs =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                        .count();
                m_cb.onCpuDataCb(image);
            } else {
                spdlog::error("allocateAndCopy error: {}", result.error());
            }
            if (multiPlanar) {
                buffer.m.planes = planes;
                buffer.length = planeCount;
            }
            if (xioctl(*m_io, m_fd, VIDIOC_QBUF, &buffer) != 0) {
                spdlog::error("VIDIOC_QBUF error (errno={})", errnoText(errno));
                return;
            }
        }
    }

    DeviceInfo m_deviceInfo;
    CaptureFormatInfo m_formatInfo;
    circles::native::V4l2BufferHook m_bufferHook;
    StreamCapturerCallback m_cb;
    std::shared_ptr<circles::MainMemoryPool> m_pool;
    bool m_inited = false;
    int m_fd = -1;
    v4l2_format m_format{};
    std::unique_ptr<std::thread> m_thread;
    std::atomic<bool> m_stopRequested{false};
    std::shared_ptr<V4l2Io> m_io;
};

} // namespace camera::platform_specific

namespace camera {

StreamCapturer::StreamCapturer(const MediaEngineSettings&, DeviceInfo deviceInfo, CaptureFormatInfo formatInfo,
                               StreamCapturerCallback callback, std::shared_ptr<circles::MainMemoryPool> pool)
    : m_impl(std::make_unique<platform_specific::StreamCapturerImpl>(std::move(deviceInfo), std::move(formatInfo),
                                                                     std::move(callback), std::move(pool)))
{
}

StreamCapturer::~StreamCapturer() { m_impl->stop(); }

bool StreamCapturer::init() { return m_impl->init(); }

void StreamCapturer::stop() { m_impl->stop(); }

void StreamCapturer::restart() { m_impl->restart(); }

bool StreamCapturer::isCapturing() const { return m_impl->isCapturing(); }

const DeviceInfo& StreamCapturer::getDeviceInfo() const { return m_impl->deviceInfo(); }

const CaptureFormatInfo& StreamCapturer::getCaptureFormatInfo() const { return m_impl->formatInfo(); }

} // namespace camera

#include "fake_v4l2_device.h"

#include <sys/mman.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace camera::test {

namespace {

constexpr int kOffsetShift = 20;

std::uint32_t bytesPerLine(std::uint32_t fourcc, std::uint32_t width)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        return 2 * width;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
        return 3 * width;
    default:
        return 4 * width;
    }
}

void copyText(std::uint8_t* dst, std::size_t size, const std::string& text)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), std::min(size - 1, text.size()));
}

} // namespace

FakeDeviceSpec yuyvCamera(std::string card, std::string busInfo)
{
    FakeDeviceSpec spec;
    spec.card = std::move(card);
    spec.busInfo = std::move(busInfo);
    FakeSize size;
    size.width = 640;
    size.height = 480;
    size.intervals = {{1, 30}};
    spec.formats = {{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {size}}};
    return spec;
}

std::shared_ptr<FakeV4l2> FakeV4l2::install()
{
    std::shared_ptr<FakeV4l2> fake(new FakeV4l2());
    platform_specific::setV4l2Io(fake);
    return fake;
}

FakeV4l2::~FakeV4l2() = default;

void FakeV4l2::addDevice(int node, FakeDeviceSpec spec)
{
    std::lock_guard lock(m_mutex);
    m_nodes[node] = Node{};
    m_nodes[node].spec = std::move(spec);
}

void FakeV4l2::unplug(int node)
{
    std::lock_guard lock(m_mutex);
    m_nodes[node].present = false;
}

void FakeV4l2::stall(int node, bool stalled)
{
    std::lock_guard lock(m_mutex);
    m_nodes[node].stalled = stalled;
}

int FakeV4l2::openCount(int node) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_nodes.find(node);
    return found == m_nodes.end() ? 0 : found->second.opens;
}

int FakeV4l2::liveMappings() const
{
    std::lock_guard lock(m_mutex);
    return m_mappings;
}

int FakeV4l2::framesDelivered(int node) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_nodes.find(node);
    return found == m_nodes.end() ? 0 : found->second.delivered;
}

int FakeV4l2::fail(int error)
{
    errno = error;
    return -1;
}

FakeV4l2::Node* FakeV4l2::nodeOf(int fd)
{
    const auto found = m_fds.find(fd);
    if (found == m_fds.end())
        return nullptr;
    return &m_nodes[found->second];
}

int FakeV4l2::open(const std::string& path, int)
{
    std::lock_guard lock(m_mutex);
    const std::string prefix = "/dev/video";
    if (path.rfind(prefix, 0) != 0)
        return fail(ENOENT);
    const int node = std::stoi(path.substr(prefix.size()));
    const auto found = m_nodes.find(node);
    if (found == m_nodes.end() || !found->second.present)
        return fail(ENOENT);
    ++found->second.opens;
    const int fd = m_nextFd++;
    m_fds[fd] = node;
    return fd;
}

int FakeV4l2::close(int fd)
{
    std::lock_guard lock(m_mutex);
    if (Node* node = nodeOf(fd)) {
        node->streaming = false;
        node->queued.clear();
    }
    return m_fds.erase(fd) ? 0 : fail(EBADF);
}

int FakeV4l2::ioctl(int fd, unsigned long request, void* arg)
{
    std::lock_guard lock(m_mutex);
    Node* node = nodeOf(fd);
    if (!node)
        return fail(EBADF);
    if (!node->present)
        return fail(ENODEV);
    return handle(*node, request, arg);
}

int FakeV4l2::handle(Node& node, unsigned long request, void* arg)
{
    auto& spec = node.spec;
    const auto findFormat = [&](std::uint32_t fourcc) -> const FakeFormat* {
        for (const auto& format : spec.formats) {
            if (format.fourcc == fourcc)
                return &format;
        }
        return nullptr;
    };
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* caps = static_cast<v4l2_capability*>(arg);
        *caps = {};
        copyText(caps->card, sizeof(caps->card), spec.card);
        copyText(caps->bus_info, sizeof(caps->bus_info), spec.busInfo);
        copyText(caps->driver, sizeof(caps->driver), "fake");
        caps->capabilities = spec.capabilities;
        caps->device_caps = spec.deviceCaps;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(arg);
        if (desc->index >= spec.formats.size())
            return fail(EINVAL);
        const auto& format = spec.formats[desc->index];
        desc->pixelformat = format.fourcc;
        copyText(desc->description, sizeof(desc->description), format.description);
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(arg);
        const auto* format = findFormat(size->pixel_format);
        if (!format || size->index >= format->sizes.size())
            return fail(EINVAL);
        const auto& entry = format->sizes[size->index];
        size->type = entry.type;
        if (entry.type == V4L2_FRMSIZE_TYPE_DISCRETE)
            size->discrete = {entry.width, entry.height};
        else
            size->stepwise = entry.range;
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* interval = static_cast<v4l2_frmivalenum*>(arg);
        const auto* format = findFormat(interval->pixel_format);
        if (!format)
            return fail(EINVAL);
        for (const auto& entry : format->sizes) {
            const bool matches = entry.type == V4L2_FRMSIZE_TYPE_DISCRETE
                ? (entry.width == interval->width && entry.height == interval->height)
                : (entry.range.min_width <= interval->width && interval->width <= entry.range.max_width &&
                   entry.range.min_height <= interval->height && interval->height <= entry.range.max_height);
            if (!matches)
                continue;
            if (entry.intervalRange) {
                if (interval->index != 0)
                    return fail(EINVAL);
                interval->type = V4L2_FRMIVAL_TYPE_STEPWISE;
                interval->stepwise = entry.intervalStepwise;
                return 0;
            }
            if (interval->index >= entry.intervals.size())
                return fail(EINVAL);
            interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            interval->discrete = entry.intervals[interval->index];
            return 0;
        }
        return fail(EINVAL);
    }
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
        auto* format = static_cast<v4l2_format*>(arg);
        if (format->type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE) {
            auto& mp = format->fmt.pix_mp;
            if (!findFormat(mp.pixelformat))
                return fail(EINVAL);
            mp.colorspace = spec.colorspace;
            mp.quantization = std::uint8_t(spec.quantization);
            mp.num_planes = 1;
            mp.plane_fmt[0].bytesperline = bytesPerLine(mp.pixelformat, mp.width);
            mp.plane_fmt[0].sizeimage = mp.plane_fmt[0].bytesperline * mp.height;
        } else {
            auto& pix = format->fmt.pix;
            if (!findFormat(pix.pixelformat))
                return fail(EINVAL);
            pix.colorspace = spec.colorspace;
            pix.quantization = spec.quantization;
            pix.bytesperline = bytesPerLine(pix.pixelformat, pix.width);
            pix.sizeimage = pix.bytesperline * pix.height;
        }
        if (request == VIDIOC_S_FMT)
            node.format = *format;
        return 0;
    }
    case VIDIOC_G_FMT:
        *static_cast<v4l2_format*>(arg) = node.format;
        return 0;
    case VIDIOC_S_PARM:
        return spec.rejectFrameRate ? fail(EINVAL) : 0;
    case VIDIOC_REQBUFS: {
        auto* request = static_cast<v4l2_requestbuffers*>(arg);
        node.queued.clear();
        if (request->count == 0) {
            node.buffers.clear();
            return 0;
        }
        const bool mp = node.format.type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
        const std::uint32_t size = mp ? node.format.fmt.pix_mp.plane_fmt[0].sizeimage : node.format.fmt.pix.sizeimage;
        request->count = std::min(request->count, spec.grantedBuffers);
        node.buffers.assign(request->count, std::vector<std::uint8_t>(size));
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (buffer->index >= node.buffers.size())
            return fail(EINVAL);
        const auto length = std::uint32_t(node.buffers[buffer->index].size());
        const auto offset = buffer->index << kOffsetShift;
        if (buffer->type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE) {
            buffer->length = 1;
            buffer->m.planes[0].length = length;
            buffer->m.planes[0].m.mem_offset = offset;
        } else {
            buffer->length = length;
            buffer->m.offset = offset;
        }
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (buffer->index >= node.buffers.size())
            return fail(EINVAL);
        node.queued.push_back(buffer->index);
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (!node.streaming || node.queued.empty() || node.stalled)
            return fail(EAGAIN);
        const std::uint32_t index = node.queued.front();
        node.queued.erase(node.queued.begin());
        auto& data = node.buffers[index];
        std::memset(data.data(), int(node.delivered & 0xff), data.size());
        ++node.delivered;
        const auto used = std::uint32_t(data.size() - std::min<std::size_t>(spec.shortBy, data.size()));
        buffer->index = index;
        buffer->timestamp = {1, 0};
        if (buffer->type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE) {
            buffer->length = 1;
            buffer->m.planes[0].bytesused = used;
            buffer->m.planes[0].length = std::uint32_t(data.size());
        } else {
            buffer->bytesused = used;
            buffer->length = std::uint32_t(data.size());
        }
        return 0;
    }
    case VIDIOC_STREAMON:
        node.streaming = true;
        return 0;
    case VIDIOC_STREAMOFF:
        node.streaming = false;
        return 0;
    default:
        return fail(ENOTTY);
    }
}

void* FakeV4l2::mmap(std::size_t length, int, int, int fd, off_t offset)
{
    std::lock_guard lock(m_mutex);
    Node* node = nodeOf(fd);
    const auto index = std::size_t(offset >> kOffsetShift);
    if (!node || index >= node->buffers.size() || length > node->buffers[index].size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    ++m_mappings;
    return node->buffers[index].data();
}

int FakeV4l2::munmap(void*, std::size_t)
{
    std::lock_guard lock(m_mutex);
    --m_mappings;
    return 0;
}

int FakeV4l2::waitReadable(int fd, int)
{
    {
        std::lock_guard lock(m_mutex);
        Node* node = nodeOf(fd);
        if (!node)
            return fail(EBADF);
        if (!node->present)
            return 1; // the kernel reports an error condition as readiness
        if (node->stalled)
            return 0;
    }
    // About 500 frames a second; short waits keep a stop request from waiting long.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 1;
}

} // namespace camera::test

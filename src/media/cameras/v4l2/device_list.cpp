#include "camera/platform_specific/device_list.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace camera::platform_specific {

namespace {

enum class RangeKind { Rgb, Yuv, Compressed };

struct FourccRow {
    RangeKind kind;
    CaptureFormat full;
    CaptureFormat limited;
};

constexpr float kDefaultFps = 30.0f;
constexpr std::array<float, 4> kStandardFps{15.0f, 25.0f, 30.0f, 60.0f};
constexpr int kMaxNodes = 64;
constexpr std::int64_t kRecheckPeriodMs = 2000;

const std::vector<Resolution>& standardResolutions()
{
    static const std::vector<Resolution> resolutions{{320, 240},   {640, 480},   {800, 600},  {1280, 720},
                                                     {1920, 1080}, {2560, 1440}, {3840, 2160}};
    return resolutions;
}

std::string fourccText(std::uint32_t fourcc)
{
    std::string text(4, '\0');
    std::memcpy(text.data(), &fourcc, 4);
    return text;
}

// Owns one probed node's descriptor.
class ScopedFd {
public:
    ScopedFd(V4l2Io& io, int fd)
        : m_io(io)
        , m_fd(fd)
    {
    }
    ~ScopedFd()
    {
        if (m_fd >= 0)
            m_io.close(m_fd);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;

private:
    V4l2Io& m_io;
    int m_fd;
};

std::vector<float> rangeRates(const v4l2_frmival_stepwise& range, bool maxFpsOnly)
{
    if (range.min.numerator == 0)
        return {kDefaultFps};
    const float highest = float(range.min.denominator) / float(range.min.numerator);
    if (!(highest > 0.0f))
        return {kDefaultFps};
    if (maxFpsOnly)
        return {highest};
    const float lowest = range.max.numerator == 0 ? 0.0f : float(range.max.denominator) / float(range.max.numerator);
    std::vector<float> rates;
    for (const float rate : kStandardFps) {
        if (lowest <= rate && rate <= highest)
            rates.push_back(rate);
    }
    if (rates.empty() || rates.back() != highest)
        rates.push_back(highest);
    return rates;
}

} // namespace

TimerLoop& TimerLoop::instance()
{
    static TimerLoop loop;
    return loop;
}

int TimerLoop::addTimer(std::int64_t periodMs, std::function<void()> callback, bool oneShot)
{
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, 0);
    if (fd < 0)
        return -1;
    if (::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        ::close(fd);
        return -2;
    }
    itimerspec spec{};
    spec.it_value.tv_sec = periodMs / 1000;
    spec.it_value.tv_nsec = (periodMs % 1000) * 1000000;
    if (!oneShot)
        spec.it_interval = spec.it_value;
    if (::timerfd_settime(fd, 0, &spec, nullptr) != 0) {
        ::close(fd);
        return -3;
    }
    std::lock_guard lock(m_mutex);
    m_entries.try_emplace(fd, Entry{fd, std::make_shared<std::function<void()>>(std::move(callback)), oneShot, 0});
    return fd;
}

void TimerLoop::removeTimer(int id)
{
    std::lock_guard lock(m_mutex);
    const auto entry = m_entries.find(id);
    if (entry == m_entries.end())
        return;
    ::close(entry->second.fd);
    m_entries.erase(entry);
}

bool TimerLoop::hasTimer(int id) const
{
    std::lock_guard lock(m_mutex);
    return m_entries.count(id) != 0;
}

void TimerLoop::run()
{
    std::vector<pollfd> fds;
    auto rebuild = [&] {
        std::lock_guard lock(m_mutex);
        fds.clear();
        for (const auto& [fd, entry] : m_entries)
            fds.push_back(pollfd{fd, POLLIN | POLLOUT, 0});
    };
    rebuild();
    while (m_running.load()) {
        if (::poll(fds.data(), fds.size(), 1000) < 0)
            return;
        for (const auto& ready : fds) {
            if (ready.revents == 0)
                continue;
            std::shared_ptr<std::function<void()>> callback;
            {
                std::lock_guard lock(m_mutex);
                const auto entry = m_entries.find(ready.fd);
                if (entry == m_entries.end())
                    continue;
                if (!entry->second.noDrain) {
                    std::uint64_t expirations = 0;
                    [[maybe_unused]] const auto bytes = ::read(ready.fd, &expirations, sizeof(expirations));
                }
                callback = entry->second.callback;
            }
            if (*callback)
                (*callback)();
            std::lock_guard lock(m_mutex);
            const auto entry = m_entries.find(ready.fd);
            // A one-shot entry goes; its descriptor stays open, as the owner may still remove it.
            if (entry != m_entries.end() && entry->second.oneShot)
                m_entries.erase(entry);
        }
        rebuild();
    }
}

void TimerLoop::stop() { m_running.store(false); }

CaptureFormat toCaptureFormat(std::uint32_t fourcc, std::uint32_t quantization)
{
    // Keyed by the FourCC as the driver spells it.
    static const std::unordered_map<std::uint32_t, FourccRow> table{
        {v4l2_fourcc('R', 'G', 'B', '3'), {RangeKind::Rgb, CaptureFormat::RGB24, CaptureFormat::RGB24}},
        {v4l2_fourcc('B', 'G', 'R', '3'), {RangeKind::Rgb, CaptureFormat::BGR24, CaptureFormat::BGR24}},
        {v4l2_fourcc('A', 'R', '2', '4'), {RangeKind::Rgb, CaptureFormat::ARGB32, CaptureFormat::ARGB32}},
        {v4l2_fourcc('R', 'A', '2', '4'), {RangeKind::Rgb, CaptureFormat::BGRA, CaptureFormat::BGRA}},
        {v4l2_fourcc('A', 'B', '2', '4'), {RangeKind::Rgb, CaptureFormat::RGBA, CaptureFormat::RGBA}},
        {v4l2_fourcc('Y', 'U', 'Y', 'V'), {RangeKind::Yuv, CaptureFormat::YUVF, CaptureFormat::YUYV422}},
        {v4l2_fourcc('M', 'J', 'P', 'G'), {RangeKind::Compressed, CaptureFormat::MJPG, CaptureFormat::MJPG}},
        {v4l2_fourcc('H', '2', '6', '4'), {RangeKind::Compressed, CaptureFormat::AVC1, CaptureFormat::AVC1}},
    };
    const auto row = table.find(fourcc);
    if (row == table.end())
        return CaptureFormat::Invalid;
    switch (quantization) {
    case V4L2_QUANTIZATION_FULL_RANGE:
        return row->second.full;
    case V4L2_QUANTIZATION_LIM_RANGE:
        return row->second.limited;
    case V4L2_QUANTIZATION_DEFAULT:
        return row->second.kind == RangeKind::Yuv ? row->second.limited : row->second.full;
    default:
        return CaptureFormat::Invalid;
    }
}

ColorPrimaries toColorPrimaries(std::uint32_t colorspace)
{
    switch (colorspace) {
    case V4L2_COLORSPACE_SMPTE170M:
        return ColorPrimaries::SMPTE170M;
    case V4L2_COLORSPACE_SMPTE240M:
        return ColorPrimaries::SMPTE240M;
    case V4L2_COLORSPACE_REC709:
    case V4L2_COLORSPACE_SRGB:
    case V4L2_COLORSPACE_OPRGB:
        return ColorPrimaries::BT709;
    case V4L2_COLORSPACE_470_SYSTEM_M:
        return ColorPrimaries::BT470M;
    case V4L2_COLORSPACE_470_SYSTEM_BG:
        return ColorPrimaries::BT470BG;
    case V4L2_COLORSPACE_BT2020:
        return ColorPrimaries::BT2020;
    case V4L2_COLORSPACE_DCI_P3:
        return ColorPrimaries::SMPTEEG4321;
    default:
        return ColorPrimaries::Unknown;
    }
}

bool needsDeviceListChecks() { return true; }

DeviceListImpl::DeviceListImpl(const MediaEngineSettings& settings, std::function<void()> onUpdate)
    : m_settings(settings)
    , m_onUpdate(std::move(onUpdate))
    , m_io(v4l2Io())
{
    m_timerId = m_timerLoop.addTimer(
        kRecheckPeriodMs, [this] { checkUpdate(); }, false);
}

DeviceListImpl::~DeviceListImpl() { m_timerLoop.removeTimer(m_timerId); }

std::vector<DeviceInfo> DeviceListImpl::getCurrentDeviceList() const
{
    std::vector<DeviceInfo> devices;
    for (std::size_t node = 0; node < kMaxNodes; ++node) {
        char path[100];
        std::snprintf(path, sizeof(path), "/dev/video%zu", node);
        const int fd = m_io->open(path, O_RDWR | O_NONBLOCK);
        if (fd < 0)
            continue;
        ScopedFd guard(*m_io, fd);

        v4l2_capability caps{};
        if (xioctl(*m_io, fd, VIDIOC_QUERYCAP, &caps) != 0)
            continue;
        if (!(caps.device_caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)))
            continue;
        // Kernel-filled texts are not trusted to be terminated.
        const std::string card(reinterpret_cast<const char*>(caps.card),
                               strnlen(reinterpret_cast<const char*>(caps.card), sizeof(caps.card)));
        const std::string busInfo(reinterpret_cast<const char*>(caps.bus_info),
                                  strnlen(reinterpret_cast<const char*>(caps.bus_info), sizeof(caps.bus_info)));
        if (card.find("stats") != std::string::npos)
            continue;

        DeviceInfo device;
        device.deviceName = card;
        device.nameForGui = card;
        device.uniqueId = card + " " + busInfo;
        device.platformDetails = DeviceDetails{path, busInfo, caps.capabilities, caps.device_caps};

        const std::uint32_t bufferType =
            (caps.device_caps & V4L2_CAP_VIDEO_CAPTURE_MPLANE) ? V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE : V4L2_BUF_TYPE_VIDEO_CAPTURE;
        const bool extPixFormat = caps.device_caps & V4L2_CAP_EXT_PIX_FORMAT;
        if (!extPixFormat)
            spdlog::warn("no V4L2_CAP_EXT_PIX_FORMAT for device {} ({})", node + 1, card);

        for (std::uint32_t index = 0;; ++index) {
            v4l2_fmtdesc desc{};
            desc.index = index;
            desc.type = bufferType;
            if (xioctl(*m_io, fd, VIDIOC_ENUM_FMT, &desc) != 0)
                break;
            const std::string description(reinterpret_cast<const char*>(desc.description),
                                          strnlen(reinterpret_cast<const char*>(desc.description), sizeof(desc.description)));
            probeFormat(fd, device, bufferType, extPixFormat, desc.pixelformat, description);
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

void DeviceListImpl::probeFormat(int fd, DeviceInfo& device, std::uint32_t bufferType, bool extPixFormat,
                                 std::uint32_t pixelFormat, const std::string& description) const
{
    for (std::uint32_t sizeIndex = 0;; ++sizeIndex) {
        v4l2_frmsizeenum size{};
        size.index = sizeIndex;
        size.pixel_format = pixelFormat;
        if (xioctl(*m_io, fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
            return;

        std::vector<Resolution> candidates;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            candidates.push_back({std::int32_t(size.discrete.width), std::int32_t(size.discrete.height)});
        } else if ((size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS || size.type == V4L2_FRMSIZE_TYPE_STEPWISE) && sizeIndex == 0) {
            const auto minWidth = std::int32_t(size.stepwise.min_width);
            const auto maxWidth = std::int32_t(size.stepwise.max_width);
            const auto minHeight = std::int32_t(size.stepwise.min_height);
            const auto maxHeight = std::int32_t(size.stepwise.max_height);
            for (const auto& standard : standardResolutions()) {
                if (minWidth <= standard.width && standard.width <= maxWidth && minHeight <= standard.height &&
                    standard.height <= maxHeight)
                    candidates.push_back(standard);
            }
            if (candidates.empty() || candidates.back().width != maxWidth)
                candidates.push_back({maxWidth, maxHeight});
        } else {
            return;
        }

        for (const auto& candidate : candidates) {
            if (candidate.width <= 0 || candidate.height <= 0)
                continue;
            for (const float fps : frameRates(fd, pixelFormat, candidate.width, candidate.height, sizeIndex == 0)) {
                v4l2_format format{};
                format.type = bufferType;
                if (bufferType == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE) {
                    format.fmt.pix_mp.width = std::uint32_t(candidate.width);
                    format.fmt.pix_mp.height = std::uint32_t(candidate.height);
                    format.fmt.pix_mp.pixelformat = pixelFormat;
                    format.fmt.pix_mp.field = V4L2_FIELD_NONE;
                } else {
                    format.fmt.pix.width = std::uint32_t(candidate.width);
                    format.fmt.pix.height = std::uint32_t(candidate.height);
                    format.fmt.pix.pixelformat = pixelFormat;
                    format.fmt.pix.field = V4L2_FIELD_NONE;
                    if (extPixFormat)
                        format.fmt.pix.priv = V4L2_PIX_FMT_PRIV_MAGIC;
                }
                if (xioctl(*m_io, fd, VIDIOC_TRY_FMT, &format) != 0) {
                    spdlog::error("Failed to try-set format width={}, height={}, pixelformat={}", candidate.width,
                                  candidate.height, pixelFormat);
                    continue;
                }
                std::uint32_t colorspace = 0;
                std::uint32_t quantization = 0;
                if (bufferType == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE) {
                    colorspace = format.fmt.pix_mp.colorspace;
                    quantization = format.fmt.pix_mp.quantization;
                } else {
                    colorspace = format.fmt.pix.colorspace;
                    quantization = extPixFormat ? format.fmt.pix.quantization : 0;
                }
                CaptureFormatInfo info;
                info.resolution = candidate;
                info.fps = fps;
                info.captureFormat = toCaptureFormat(pixelFormat, quantization);
                info.colorPrimaries = toColorPrimaries(colorspace);
                info.platformDetails = FormatDetails{pixelFormat, fourccText(pixelFormat), description, format.type};
                device.availableCaptureFormats.push_back(std::move(info));
            }
        }
    }
}

std::vector<float> DeviceListImpl::frameRates(int fd, std::uint32_t pixelFormat, std::int32_t width, std::int32_t height,
                                              bool firstSizeEntry) const
{
    // V4L2 numbers the intervals of every size from 0, so the first interval is always index 0.
    v4l2_frmivalenum interval{};
    interval.index = 0;
    interval.pixel_format = pixelFormat;
    interval.width = std::uint32_t(width);
    interval.height = std::uint32_t(height);
    const bool ok = xioctl(*m_io, fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0;

    if (!firstSizeEntry) {
        if (ok && interval.type == V4L2_FRMIVAL_TYPE_DISCRETE && interval.discrete.numerator != 0)
            return {float(interval.discrete.denominator) / float(interval.discrete.numerator)};
        return {};
    }
    if (!ok)
        return {kDefaultFps};
    switch (interval.type) {
    case V4L2_FRMIVAL_TYPE_DISCRETE:
        if (interval.discrete.numerator == 0)
            return {kDefaultFps};
        return {float(interval.discrete.denominator) / float(interval.discrete.numerator)};
    case V4L2_FRMIVAL_TYPE_CONTINUOUS:
    case V4L2_FRMIVAL_TYPE_STEPWISE:
        return rangeRates(interval.stepwise, m_settings.maxFpsOnly);
    default:
        return {kDefaultFps};
    }
}

void DeviceListImpl::checkUpdate()
{
    auto fresh = getCurrentDeviceList();
    if (fresh == m_lastDevices)
        return;
    m_lastDevices.swap(fresh);
    fresh.clear();
    if (m_onUpdate)
        m_onUpdate();
}

} // namespace camera::platform_specific

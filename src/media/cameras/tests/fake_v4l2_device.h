#pragma once

#include "camera/platform_specific/v4l2_io.h"

#include <linux/videodev2.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camera::test {

// One frame size of a scripted format with its own interval list (numbered from 0, as V4L2 does).
struct FakeSize {
    std::uint32_t type = V4L2_FRMSIZE_TYPE_DISCRETE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    v4l2_frmsize_stepwise range{};
    // Discrete intervals, or one stepwise entry when `intervalRange` is set.
    std::vector<v4l2_fract> intervals;
    bool intervalRange = false;
    v4l2_frmival_stepwise intervalStepwise{};
};

struct FakeFormat {
    std::uint32_t fourcc = 0;
    std::string description;
    std::vector<FakeSize> sizes;
};

// A scripted video node: what it answers when probed and how it behaves when it captures.
struct FakeDeviceSpec {
    std::string card = "Fake Camera";
    std::string busInfo = "usb-0000:00:14.0-1";
    std::uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
    std::uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    std::vector<FakeFormat> formats;
    std::uint32_t colorspace = V4L2_COLORSPACE_SRGB;
    std::uint32_t quantization = V4L2_QUANTIZATION_DEFAULT;
    // Capture behaviour.
    std::uint32_t grantedBuffers = 4;
    bool rejectFrameRate = false;
    // The driver reports this many bytes fewer as used than a frame needs.
    std::uint32_t shortBy = 0;
};

// A 640x480 YUYV camera at 30 fps.
FakeDeviceSpec yuyvCamera(std::string card, std::string busInfo = "usb-1");

class FakeV4l2 final : public platform_specific::V4l2Io {
public:
    // Installs itself as the back end's device interface until destroyed.
    static std::shared_ptr<FakeV4l2> install();
    ~FakeV4l2() override;

    void addDevice(int node, FakeDeviceSpec spec);
    // The node disappears: it no longer opens, and a capture on it fails with ENODEV.
    void unplug(int node);
    // Waits for frames end in timeouts.
    void stall(int node, bool stalled);

    int openCount(int node) const;
    int liveMappings() const;
    int framesDelivered(int node) const;

    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset) override;
    int munmap(void* address, std::size_t length) override;
    int waitReadable(int fd, int timeoutMs) override;

private:
    struct Node {
        FakeDeviceSpec spec;
        bool present = true;
        bool stalled = false;
        int opens = 0;
        int delivered = 0;
        v4l2_format format{};
        std::vector<std::vector<std::uint8_t>> buffers;
        std::vector<std::uint32_t> queued;
        bool streaming = false;
    };

    FakeV4l2() = default;
    Node* nodeOf(int fd);
    int fail(int error);
    int handle(Node& node, unsigned long request, void* arg);

    mutable std::mutex m_mutex;
    std::map<int, Node> m_nodes;
    std::map<int, int> m_fds; // descriptor -> node
    int m_nextFd = 1000;
    int m_mappings = 0;
};

} // namespace camera::test

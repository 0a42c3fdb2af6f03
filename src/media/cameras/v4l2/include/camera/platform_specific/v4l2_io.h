#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

// Every call the camera back end makes on a video device node goes through this one interface, so
// that a scripted device can stand in for the kernel.
namespace camera::platform_specific {

class V4l2Io {
public:
    virtual ~V4l2Io() = default;
    // Each returns what the system call does and leaves its errno.
    virtual int open(const std::string& path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void* address, std::size_t length) = 0;
    // Above 0 when the node has a frame, 0 on timeout, -1 with errno on failure.
    virtual int waitReadable(int fd, int timeoutMs) = 0;
};

// The implementation in use; devices and capturers take it when they are made.
std::shared_ptr<V4l2Io> v4l2Io();
// Null puts the system's implementation back.
void setV4l2Io(std::shared_ptr<V4l2Io> io);

// Repeats the request while it fails with EINTR.
int xioctl(V4l2Io& io, int fd, unsigned long request, void* arg);

} // namespace camera::platform_specific

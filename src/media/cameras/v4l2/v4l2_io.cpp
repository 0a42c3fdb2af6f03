#include "camera/platform_specific/v4l2_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace camera::platform_specific {

namespace {

class SystemV4l2Io final : public V4l2Io {
public:
    int open(const std::string& path, int flags) override { return ::open(path.c_str(), flags); }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset) override
    {
        return ::mmap(nullptr, length, prot, flags, fd, offset);
    }
    int munmap(void* address, std::size_t length) override { return ::munmap(address, length); }
    // poll rather than select: a descriptor above FD_SETSIZE must not overflow an fd_set.
    int waitReadable(int fd, int timeoutMs) override
    {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, timeoutMs);
    }
};

std::mutex& ioMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<V4l2Io>& currentIo()
{
    static std::shared_ptr<V4l2Io> io = std::make_shared<SystemV4l2Io>();
    return io;
}

} // namespace

std::shared_ptr<V4l2Io> v4l2Io()
{
    std::lock_guard lock(ioMutex());
    return currentIo();
}

void setV4l2Io(std::shared_ptr<V4l2Io> io)
{
    std::lock_guard lock(ioMutex());
    currentIo() = io ? std::move(io) : std::make_shared<SystemV4l2Io>();
}

int xioctl(V4l2Io& io, int fd, unsigned long request, void* arg)
{
    int result = 0;
    do {
        result = io.ioctl(fd, request, arg);
    } while (result == -1 && errno == EINTR);
    return result;
}

} // namespace camera::platform_specific

#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// A real process that stands for the service's owner: it lives until end(), then exits and is
// reaped, so that its process id no longer names a process.
class OwnerProcess {
public:
    OwnerProcess()
    {
        int fds[2];
        // Close-on-exec: a program started later must not hold the pipe and keep the owner alive.
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[1]);
            char byte;
            while (::read(fds[0], &byte, 1) > 0) {}
            ::_exit(0);
        }
        ::close(fds[0]);
        m_writeEnd = fds[1];
    }
    ~OwnerProcess() { end(); }
    OwnerProcess(const OwnerProcess&) = delete;
    OwnerProcess& operator=(const OwnerProcess&) = delete;

    pid_t pid() const { return m_pid; }
    void end()
    {
        if (m_writeEnd < 0) {
            return;
        }
        ::close(m_writeEnd);
        m_writeEnd = -1;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }

private:
    pid_t m_pid = -1;
    int m_writeEnd = -1;
};

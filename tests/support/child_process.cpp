#include "test_support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace rudiv::test_support {

ChildProcess::ChildProcess(std::vector<std::string> arguments, const std::string& errorFile)
{
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("ChildProcess: no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    m_output = ends[0];
    if (spawned != 0) {
        m_pid = -1;
        close(m_output);
        throw std::runtime_error("ChildProcess: cannot start " + arguments.front() + ": " + std::strerror(spawned));
    }
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0)
        stop(SIGKILL);
    if (m_output >= 0)
        close(m_output);
}

std::string ChildProcess::readLine(std::chrono::milliseconds bound)
{
    std::string line;
    char c = 0;
    pollfd readable{m_output, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) != 1 || read(m_output, &c, 1) != 1 ||
            c == '\n')
            return line;
        line += c;
    }
}

int ChildProcess::stop(int signal)
{
    if (m_pid <= 0)
        return -1;
    if (signal != 0)
        kill(m_pid, signal);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return status;
}

} // namespace rudiv::test_support

#pragma once

// A program that a test starts with its standard output on a pipe, as scripts start the stand-in
// servers, which print their ports as one line. Killed (SIGKILL) and reaped when dropped.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace rudiv::test_support {

class ChildProcess {
public:
    // arguments[0] is the program's path; throws when it cannot be started. Standard error goes to
    // errorFile when one is named (appended), to the test's own otherwise.
    explicit ChildProcess(std::vector<std::string> arguments, const std::string& errorFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The next line of standard output without its end: what there was when the program closed its
    // output or the bound passed.
    std::string readLine(std::chrono::milliseconds bound = std::chrono::seconds(20));
    // Sends the signal (none: 0) and waits for the end; the wait status.
    int stop(int signal);

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

} // namespace rudiv::test_support

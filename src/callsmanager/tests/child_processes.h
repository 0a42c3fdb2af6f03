#pragma once

// The processes this one started, found in /proc.

#include <sys/types.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace CallsTest {

// Children of this process that run `program`.
inline std::set<pid_t> childrenRunning(const std::filesystem::path& program)
{
    std::set<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        pid_t parent = 0;
        std::istringstream fields(line.substr(close + 1));
        fields >> state >> parent;
        std::error_code linkError;
        if (parent == ::getpid() && state != 'Z' && std::filesystem::read_symlink(entry.path() / "exe", linkError) == program) {
            found.insert(pid);
        }
    }
    return found;
}

} // namespace CallsTest

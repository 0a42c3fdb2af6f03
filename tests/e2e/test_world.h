#pragma once

// What the two-host tests share: inside the test's namespaces (test_namespace.h), the stand-in calls
// server on 127.0.0.1:443 under the calls host name, a virtual display, and hosts that each run in a
// PID namespace of their own with the test audio device playing a tone of their own.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host_process.h"
#include "test_support/calls_server_process.h"
#include "virtual_display.h"

namespace rudiv::e2e {

// Bounds of the waits: the services start and log in; a call connects; a hang-up arrives.
inline constexpr std::chrono::milliseconds kStartWait = 90s;
inline constexpr std::chrono::milliseconds kConnectWait = 20s;
inline constexpr std::chrono::milliseconds kHangUpWait = 5s;

struct HostUser {
    std::string name;
    std::int64_t user;
    // Of the tone the host's service plays as its microphone.
    int toneHz;
};
inline const HostUser kUserA{"a", 1001, 440};
inline const HostUser kUserB{"b", 2002, 660};

class TestWorld {
public:
    TestWorld();
    ~TestWorld();

    // Empty when the world is up; what failed otherwise.
    const std::string& problem() const { return m_problem; }
    test_support::CallsServerProcess& server() { return *m_server; }

    // Starts the host of that user with its own settings folder, calls host and test audio device.
    Host& startHost(const HostUser& user);
    // Waits until the host's service runs and its user is logged in.
    bool waitUntilReady(const HostUser& user);
    Host& host(const HostUser& user) { return *m_hosts.at(user.name); }
    std::filesystem::path settingsOf(const HostUser& user) const { return m_folder / user.name; }
    std::filesystem::path toneOf(const HostUser& user) const { return m_folder / (user.name + "-tone.wav"); }
    std::filesystem::path speakerOf(const HostUser& user) const { return m_folder / (user.name + "-speaker.wav"); }
    // The service of that host as the test sees it: its process id, if exactly one runs.
    std::optional<std::string> serviceOf(const HostUser& user) const;

    // Every host's output and its service's logs, and the server's log and journal.
    std::string report();

private:
    std::string m_problem;
    std::filesystem::path m_folder;
    bool m_hostsMounted = false;
    CallsTest::VirtualDisplay m_display;
    std::unique_ptr<test_support::CallsServerProcess> m_server;
    std::map<std::string, std::unique_ptr<Host>> m_hosts;
};

} // namespace rudiv::e2e

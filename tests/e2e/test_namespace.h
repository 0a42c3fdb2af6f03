#pragma once

// The private world of the end-to-end tests: user, network and mount namespaces of the test's own,
// where lo is up, a veth pair gives two private addresses for WebRTC's host candidates, a private
// hosts file names the calls servers, and nothing leaves. Each host gets a PID namespace of its own
// on top, so that libcalls' clean-up of stale services (every process of the user running the
// service program) sees only the host's own.

#include <QStringList>

#include <filesystem>
#include <string>

namespace rudiv::e2e {

// The calls servers' host name the hosts are given; only the private hosts file knows it.
inline constexpr const char* kCallsHostName = "calls.rudiv.invalid";
// The two ends of the veth pair.
inline constexpr const char* kAddressA = "10.213.0.1";
inline constexpr const char* kAddressB = "10.213.0.2";

// Moves this process into new user, network and mount namespaces, as root of the user namespace.
// The kernel refuses a new user namespace to a process with threads: call it first in main. Empty
// when done, the problem otherwise (kept for the tests to report).
std::string enterTestNamespaces();
// What enterTestNamespaces() reported; "not tried" before it ran.
const std::string& testNamespacesProblem();

// lo up and the veth pair with its two addresses; idempotent. Empty when done, the problem otherwise.
std::string setUpTestNetwork();

// Bind-mounts a hosts file kept in `folder` over /etc/hosts: localhost and kCallsHostName are
// 127.0.0.1. Empty when done, the problem otherwise.
std::string mountPrivateHosts(const std::filesystem::path& folder);
// Takes it away again, before its folder goes.
void unmountPrivateHosts();

// The launcher that runs a program in a PID namespace with its own /proc, killed with its launcher.
QStringList ownPidNamespace();

} // namespace rudiv::e2e

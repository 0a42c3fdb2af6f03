#pragma once

// A private PulseAudio daemon for one test: its runtime, home and socket live in a temporary
// folder, and this process (with every client it starts) is pointed at it through PULSE_SERVER, so
// a developer's own sound server is never touched. Null sinks stand for speakers, a sine source for
// a microphone. Fails (throws) when the daemon is not up within 5 s. Make it on the test's main
// thread: the daemon is killed when the thread that started it ends.

#include "test_support/child_process.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace rudiv::test_support {

class PulseServer {
public:
    struct Sink {
        std::string name;
        std::string description;
    };
    struct SineSource {
        std::string name;
        std::string description;
        int frequency = 440;
    };

    PulseServer(std::vector<Sink> sinks, std::vector<SineSource> sources);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Runs pactl with the arguments against this server; its standard output. Throws when it fails.
    std::string pactl(const std::string& arguments) const;
    // Records `seconds` of a source (a sink's monitor: "<sink>.monitor") as 48 kHz mono 16-bit.
    std::vector<std::int16_t> record(const std::string& source, double seconds) const;
    // Kills the daemon at once, as a crash would.
    void kill();

    const std::filesystem::path& folder() const { return m_folder; }
    // "unix:<socket>", as PULSE_SERVER names it.
    std::string address() const;

private:
    std::string environment() const;

    std::filesystem::path m_folder;
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_previousServer;
    bool m_hadServer = false;
};

// The power of `frequency` in a block, by the Goertzel algorithm, relative to the block's energy
// (1 for a pure tone at that frequency, near 0 when it is absent).
double toneShare(const std::int16_t* samples, std::size_t count, int sampleRate, double frequency);

} // namespace rudiv::test_support

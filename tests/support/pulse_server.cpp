#include "test_support/pulse_server.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <thread>

namespace rudiv::test_support {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartBound = 5s;

std::filesystem::path makeFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "rudiv-pulse-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("PulseServer: no temporary folder");
    }
    return pattern;
}

std::string run(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("PulseServer: cannot run " + command);
    }
    std::string output;
    char chunk[4096];
    size_t read = 0;
    while ((read = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, read);
    }
    const int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("PulseServer: failed: " + command);
    }
    return output;
}

} // namespace

PulseServer::PulseServer(std::vector<Sink> sinks, std::vector<SineSource> sources)
    : m_folder(makeFolder())
{
    for (const char* sub : {"home", "runtime", "pulse"}) {
        std::filesystem::create_directories(m_folder / sub);
    }
    std::filesystem::permissions(m_folder / "runtime", std::filesystem::perms::owner_all);
    const std::string socket = (m_folder / "native").string();
    // The daemon dies with this process even when a test crashes (the spawning thread is the test's
    // main thread, which lives as long as the process).
    std::vector<std::string> arguments{"/usr/bin/setpriv",
                                       "--pdeathsig",
                                       "KILL",
                                       "/usr/bin/env",
                                       "HOME=" + (m_folder / "home").string(),
                                       "XDG_RUNTIME_DIR=" + (m_folder / "runtime").string(),
                                       "PULSE_RUNTIME_PATH=" + (m_folder / "pulse").string(),
                                       "pulseaudio",
                                       "--daemonize=no",
                                       "-n",
                                       "--exit-idle-time=-1",
                                       "--disallow-exit",
                                       "--use-pid-file=no",
                                       "--log-level=error",
                                       "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"};
    for (const Sink& sink : sinks) {
        arguments.push_back("--load=module-null-sink rate=48000 sink_name=" + sink.name +
                            " sink_properties=device.description=" + sink.description);
    }
    for (const SineSource& source : sources) {
        arguments.push_back("--load=module-sine-source rate=48000 source_name=" + source.name + " frequency=" +
                            std::to_string(source.frequency) + " source_properties=device.description=" + source.description);
    }
    if (const char* previous = getenv("PULSE_SERVER")) {
        m_hadServer = true;
        m_previousServer = previous;
    }
    setenv("PULSE_SERVER", address().c_str(), 1);
    m_daemon = std::make_unique<ChildProcess>(std::move(arguments));

    const auto until = std::chrono::steady_clock::now() + kStartBound;
    while (true) {
        if (std::filesystem::exists(socket)) {
            try {
                pactl("info");
                return;
            } catch (const std::runtime_error&) {
            }
        }
        if (std::chrono::steady_clock::now() > until) {
            kill();
            throw std::runtime_error("PulseServer: the daemon is not up within 5 s");
        }
        std::this_thread::sleep_for(50ms);
    }
}

PulseServer::~PulseServer()
{
    if (m_daemon) {
        m_daemon->stop(SIGTERM);
    }
    if (m_hadServer) {
        setenv("PULSE_SERVER", m_previousServer.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string PulseServer::address() const { return "unix:" + (m_folder / "native").string(); }

std::string PulseServer::environment() const
{
    return "env HOME='" + (m_folder / "home").string() + "' XDG_RUNTIME_DIR='" + (m_folder / "runtime").string() +
        "' PULSE_SERVER='" + address() + "' ";
}

std::string PulseServer::pactl(const std::string& arguments) const
{
    return run(environment() + "pactl " + arguments + " 2>/dev/null");
}

std::vector<std::int16_t> PulseServer::record(const std::string& source, double seconds) const
{
    const auto file = m_folder / "recording.raw";
    // parec runs until stopped: timeout ends it, so its status is not a verdict.
    std::system((environment() + "timeout " + std::to_string(seconds) + " parec --device=" + source +
                 " --format=s16le --rate=48000 --channels=1 --latency-msec=20 > '" + file.string() + "' 2>/dev/null")
                    .c_str());
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

void PulseServer::kill()
{
    if (m_daemon) {
        m_daemon->stop(SIGKILL);
        m_daemon.reset();
    }
}

double toneShare(const std::int16_t* samples, std::size_t count, int sampleRate, double frequency)
{
    if (count == 0) {
        return 0;
    }
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    double energy = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = samples[i];
        energy += x * x;
        const double current = x + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    if (energy == 0) {
        return 0;
    }
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A pure tone of N samples gives power N^2 A^2 / 4 and energy N A^2 / 2.
    return power / (energy * static_cast<double>(count) / 2);
}

} // namespace rudiv::test_support

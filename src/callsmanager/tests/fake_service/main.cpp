// A stand-in for the calls service in tests: it reads the command line and the TLS block the way
// the service does, serves the RPC link with a fixed status, reports its port through bootstrap,
// and runs until it is terminated.
//
// Environment: CALLS_FAKE_SERVICE_MODE "serve" (default), "exit" (ends at once), "silent" (never
// reports its port); CALLS_FAKE_SERVICE_RECORD names a file that receives the arguments, one per
// line, then the raw bytes read from standard input.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rpc/bootstrap.h"
#include "rpc/server.h"

namespace {

std::optional<std::string> argumentAfter(const std::vector<std::string>& arguments, const std::string& name)
{
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == name) {
            return arguments[index + 1];
        }
    }
    return std::nullopt;
}

bool readExactly(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        const auto count = ::read(fd, data, size);
        if (count <= 0) {
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

std::int64_t bigEndian(const std::string& bytes, std::size_t offset)
{
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < 8; ++index) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + index]);
    }
    return static_cast<std::int64_t>(value);
}

// The framed block: 8 bytes of length in host order, then the marker and the tagged items.
std::optional<std::map<std::int64_t, std::string>> readTlsMaterial(std::string& raw)
{
    std::int64_t length = 0;
    if (!readExactly(STDIN_FILENO, reinterpret_cast<char*>(&length), sizeof(length)) || length < 8 || length > (1 << 20)) {
        return std::nullopt;
    }
    std::string block(static_cast<std::size_t>(length), '\0');
    if (!readExactly(STDIN_FILENO, block.data(), block.size())) {
        return std::nullopt;
    }
    raw.append(reinterpret_cast<const char*>(&length), sizeof(length));
    raw += block;
    if (bigEndian(block, 0) != 0x7E7E7E7E7E7E7E7E) {
        return std::nullopt;
    }
    std::map<std::int64_t, std::string> items;
    std::size_t offset = 8;
    while (offset + 16 <= block.size()) {
        const auto tag = bigEndian(block, offset);
        const auto size = static_cast<std::size_t>(bigEndian(block, offset + 8));
        offset += 16;
        if (offset + size > block.size()) {
            return std::nullopt;
        }
        items[tag] = block.substr(offset, size);
        offset += size;
    }
    return items;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const char* modeVariable = std::getenv("CALLS_FAKE_SERVICE_MODE");
    const std::string mode = modeVariable != nullptr ? modeVariable : "serve";
    const char* record = std::getenv("CALLS_FAKE_SERVICE_RECORD");

    // Threads started below inherit the mask, so the signal reaches sigwait only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string raw;
    std::optional<std::map<std::int64_t, std::string>> material;
    const bool secure = std::find(arguments.begin(), arguments.end(), "--rpc-dssl") != arguments.end();
    if (secure) {
        material = readTlsMaterial(raw);
    }
    if (record != nullptr) {
        std::ofstream file(record, std::ios::binary | std::ios::trunc);
        for (const auto& argument : arguments) {
            file << argument << '\n';
        }
        file << "--\n" << raw;
    }
    if (mode == "exit") {
        return 0;
    }
    if (secure && !material) {
        std::cerr << "calls-fake-service: no usable TLS material on standard input\n";
        return 3;
    }

    calls::sdk::Config serverConfig;
    serverConfig.host = "localhost";
    if (const auto port = argumentAfter(arguments, "--rpc-port")) {
        serverConfig.port = static_cast<std::uint16_t>(std::stoul(*port));
    }
    calls::sdk::Config bootstrapConfig;
    bootstrapConfig.host = "localhost";
    if (material) {
        serverConfig.rootCertificate = (*material)[0];
        serverConfig.certificate = (*material)[1];
        serverConfig.privateKey = (*material)[2];
        bootstrapConfig.rootCertificate = (*material)[0];
        bootstrapConfig.certificate = (*material)[3];
        bootstrapConfig.privateKey = (*material)[4];
    }

    calls::sdk::Server server(serverConfig);
    server.subscribe([&server](const calls::sdk::GetInternalParamsRequestEvent& request) {
        server.setApiResult(request.reqId, 0, "appKey=" + request.appKey);
    });
    server.setHealthy(true);
    server.setMediaDevices(calls::sdk::MediaDeviceType::Microphone, {{"mic-1", "Microphone", std::nullopt, 1, 0}});
    server.setMediaDevices(calls::sdk::MediaDeviceType::Speaker, {{"spk-1", "Speaker", std::nullopt, 1, 0}});
    server.setMediaDevices(calls::sdk::MediaDeviceType::Camera, {{"cam-1", "Camera", std::nullopt, 1, 0}});
    server.setSpeakerVolume({0, 100, 40, false});
    server.start();

    std::optional<calls::sdk::BootstrapClient> bootstrap;
    if (const auto port = argumentAfter(arguments, "--bootstrap-port"); port && mode != "silent") {
        bootstrapConfig.port = static_cast<std::uint16_t>(std::stoul(*port));
        bootstrap.emplace(bootstrapConfig);
        bootstrap->start();
        std::promise<calls::sdk::DiscoverResponse> answered;
        bootstrap->discover({server.getPort()},
                            [&answered](const calls::sdk::DiscoverResponse& response) { answered.set_value(response); });
        auto answer = answered.get_future();
        if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready || !answer.get().accepted) {
            std::cerr << "calls-fake-service: the bootstrap server did not take the port\n";
        }
    }

    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (bootstrap) {
        bootstrap->stop();
    }
    server.stop();
    return 0;
}

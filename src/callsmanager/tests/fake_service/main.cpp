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
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "rpc/bootstrap.h"
#include "rpc/server.h"
#include "rpc/tls_block.h"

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

// The framed block as the service reads it; empty when the size or the block is refused.
std::optional<calls::sdk::TlsMaterial> readTlsMaterial(std::string& raw)
{
    std::array<char, calls::sdk::kTlsBlockSizeBytes> sizeBytes{};
    if (!readExactly(STDIN_FILENO, sizeBytes.data(), sizeBytes.size())) {
        return std::nullopt;
    }
    const std::int64_t length = calls::sdk::decodeTlsBlockSize(sizeBytes);
    if (length < 1 || length > calls::sdk::kMaxTlsBlockSize) {
        return std::nullopt;
    }
    std::string block(static_cast<std::size_t>(length), '\0');
    if (!readExactly(STDIN_FILENO, block.data(), block.size())) {
        return std::nullopt;
    }
    raw.append(sizeBytes.data(), sizeBytes.size());
    raw += block;
    auto decoded = calls::sdk::decodeTlsBlock(block);
    if (decoded.fault) {
        return std::nullopt;
    }
    return std::move(decoded.material);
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
    std::optional<calls::sdk::TlsMaterial> material;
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
        serverConfig.rootCertificate = material->rootCertificate;
        serverConfig.certificate = material->serverCertificate;
        serverConfig.privateKey = material->serverKey;
        bootstrapConfig.rootCertificate = material->rootCertificate;
        bootstrapConfig.certificate = material->clientCertificate;
        bootstrapConfig.privateKey = material->clientKey;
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

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace calls::sdk {

// Describes one end of the link. Security is decided from these fields in one place:
// - `plaintext` set: plain TCP, whatever material is given;
// - a root certificate, a certificate and a private key: mutual TLS (a server then refuses every
//   client whose certificate does not chain to the root);
// - a client with only a root certificate: TLS that authenticates the server alone;
// - no material at all: plain TCP;
// - any other mix is refused when the object is constructed.
// Only loopback is served or dialled: `host` is "localhost" or "127.0.0.1".
struct Config {
    std::string host = "localhost";
    // 0: a server or bootstrap server takes a free port chosen by the system.
    std::uint16_t port = 0;
    bool plaintext = false;
    // Lifetimes of the client's streams: status, per-call (calls and parties) and data. A stream
    // that reaches its lifetime ends with result::TimeToLiveExpired; unset or not positive: no limit.
    std::optional<std::chrono::milliseconds> statusStreamTimeToLive;
    std::optional<std::chrono::milliseconds> callSessionStreamTimeToLive;
    std::optional<std::chrono::milliseconds> dataStreamTimeToLive;
    // PEM texts.
    std::optional<std::string> rootCertificate;
    std::optional<std::string> certificate;
    std::optional<std::string> privateKey;
};

// 0 is the most severe.
enum class LogLevel : int { Critical = 0, Warning = 1, Info = 2, Debug = 3, Trace = 4 };

// Process-wide. Lines above `level` are dropped; without a writer the library logs through spdlog.
void setLogLevel(LogLevel level);
void setLogWriter(std::function<void(LogLevel, const std::string&)> writer);

} // namespace calls::sdk

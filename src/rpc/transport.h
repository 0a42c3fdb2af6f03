#pragma once

// How an end of the link listens or dials: loopback address, security, message limits.

#include "rpc/config.h"

#include <cstdint>
#include <memory>
#include <string>

namespace grpc {
class Channel;
class ServerBuilder;
class ServerCredentials;
} // namespace grpc

namespace calls::sdk::detail {

// Large enough for a batch of raw avatar images; anything larger is refused with a clear error.
inline constexpr int kMaxMessageBytes = 8 * 1024 * 1024;

enum class Role { Server, Client };
enum class Security { Plaintext, ServerTls, MutualTls };

// The one place that decides the link's security from a configuration (see Config). Throws
// std::runtime_error for material it cannot use.
Security securityFor(const Config& config, Role role);

// "127.0.0.1:<port>"; throws for a host that is not loopback.
std::string loopbackAddress(const Config& config, std::uint16_t port);

// Adds the listening port, the credentials and the limits; `selectedPort` is filled by Build.
Security configureServer(grpc::ServerBuilder& builder, const Config& config, int* selectedPort);

// Why a server could not be made, for its constructor to throw.
std::string listenFailure(const Config& config);

std::shared_ptr<grpc::Channel> makeChannel(const Config& config);

const char* securityName(Security security);

} // namespace calls::sdk::detail

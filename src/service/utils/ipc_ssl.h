#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

#include "settings/enums.h"

namespace Utils {

// The certificates and keys of the link fit in a few kilobytes; anything far larger is not ours.
inline constexpr std::int64_t kMaxIpcSslConfigSize = 1 << 20;

// Reads the framed TLS block the parent writes right after starting us: an 8-byte size in host
// byte order and that many bytes. Empty on every failure.
std::optional<QByteArray> readIpcSslConfig();
std::optional<QByteArray> readIpcSslConfig(int fd);

bool isRpcPlaintextMode(bool forcedByCommandLine, bool fallback, Settings::RpcSecurityMode mode);

bool isProcessRunning(long pid);

}  // namespace Utils

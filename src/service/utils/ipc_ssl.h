#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <optional>

#include "rpc/tls_block.h"
#include "settings/enums.h"

namespace Utils {

inline constexpr std::int64_t kMaxIpcSslConfigSize = calls::sdk::kMaxTlsBlockSize;
// The parent writes the block right after starting us and gives each write this long; a block
// that is not complete by then will not come.
inline constexpr std::chrono::milliseconds kIpcSslReadTimeout{30000};

// Reads the framed TLS block the parent writes right after starting us: an 8-byte size in host
// byte order and that many bytes. Empty on every failure, including input that stops short of the
// block for longer than `timeout`.
std::optional<QByteArray> readIpcSslConfig();
std::optional<QByteArray> readIpcSslConfig(int fd, std::chrono::milliseconds timeout = kIpcSslReadTimeout);

// The TLS material inside the block, with each item and fault logged. Items read before a fault stay.
struct IpcSslMaterial {
    calls::sdk::TlsMaterial items;
    // The reading stopped at a fault of the block (logged as critical).
    bool malformed = false;
};

IpcSslMaterial processIpcSslConfig(const QByteArray& block);

bool isRpcPlaintextMode(bool forcedByCommandLine, bool fallback, Settings::RpcSecurityMode mode);

bool isProcessRunning(long pid);

} // namespace Utils

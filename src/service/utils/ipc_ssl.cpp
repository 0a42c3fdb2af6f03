#include "utils/ipc_ssl.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace Utils {

std::optional<QByteArray> readIpcSslConfig() { return readIpcSslConfig(fileno(stdin)); }

std::optional<QByteArray> readIpcSslConfig(int fd)
{
    qInfo() << "readIpcSslConfig()";

    QFile input;
    if (!input.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        qCritical() << "readIpcSslConfig(): data source is unavailable";
        return std::nullopt;
    }

    std::int64_t dataSize = 0;
    const qint64 opRes = input.read(reinterpret_cast<char*>(&dataSize), sizeof(dataSize));
    qInfo().nospace() << "readIpcSslConfig(): dataSize = " << dataSize << " (opRes = " << opRes << ")";
    if (opRes != static_cast<qint64>(sizeof(dataSize))) {
        qCritical() << "readIpcSslConfig(): failed to read the size, got" << opRes << "bytes instead of"
                    << sizeof(dataSize) << "bytes";
        return std::nullopt;
    }
    if (dataSize < 1) {
        qCritical() << "readIpcSslConfig(): got a bad size =" << dataSize;
        return std::nullopt;
    }
    // Without a bound, a damaged size would make us allocate whatever it says.
    if (dataSize > kMaxIpcSslConfigSize) {
        qCritical() << "readIpcSslConfig(): got a bad size =" << dataSize << "above the limit of"
                    << kMaxIpcSslConfigSize;
        return std::nullopt;
    }

    QByteArray block = input.read(dataSize);
    if (block.isEmpty()) {
        qCritical() << "readIpcSslConfig(): empty read";
        return std::nullopt;
    }
    if (block.size() < dataSize) {
        qCritical() << "readIpcSslConfig(): partial read, actual size =" << block.size();
        return std::nullopt;
    }
    return block;
}

bool isRpcPlaintextMode(bool forcedByCommandLine, bool fallback, Settings::RpcSecurityMode mode)
{
    if (forcedByCommandLine) {
        return true;
    }
    if (mode == Settings::RpcSecurityMode::AUTO) {
        return fallback;
    }
    return mode == Settings::RpcSecurityMode::PLAINTEXT;
}

bool isProcessRunning(long pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) == 0) {
        return true;
    }
    // Any failure other than "no such process" (e.g. EPERM) still means the process exists.
    return errno != ESRCH;
}

}  // namespace Utils

#include "utils/ipc_ssl.h"

#include <QDebug>
#include <QIODevice>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace Utils {

namespace {

using Clock = std::chrono::steady_clock;

// Reads up to `wanted` bytes, waiting at most until `deadline` for them. The count read, or -1
// when the input failed before any byte arrived.
qint64 readUntil(int fd, char* buffer, qint64 wanted, Clock::time_point deadline)
{
    qint64 got = 0;
    while (got < wanted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            qInfo() << "readIpcSslConfig(): the input stopped short for too long";
            break;
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return got > 0 ? got : -1;
        }
        if (ready == 0) {
            continue; // the deadline check above ends the wait
        }
        const ssize_t count = ::read(fd, buffer + got, static_cast<size_t>(wanted - got));
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return got > 0 ? got : -1;
        }
        if (count == 0) {
            break;
        }
        got += count;
    }
    return got;
}

} // namespace

std::optional<QByteArray> readIpcSslConfig() { return readIpcSslConfig(fileno(stdin)); }

std::optional<QByteArray> readIpcSslConfig(int fd, std::chrono::milliseconds timeout)
{
    qInfo() << "readIpcSslConfig()";

    if (fd < 0 || ::fcntl(fd, F_GETFL) == -1) {
        qCritical() << "readIpcSslConfig(): data source is unavailable";
        return std::nullopt;
    }
    const auto deadline = Clock::now() + timeout;

    std::int64_t dataSize = 0;
    const qint64 opRes = readUntil(fd, reinterpret_cast<char*>(&dataSize), sizeof(dataSize), deadline);
    qInfo().nospace() << "readIpcSslConfig(): dataSize = " << dataSize << " (opRes = " << opRes << ")";
    if (opRes != static_cast<qint64>(sizeof(dataSize))) {
        qCritical() << "readIpcSslConfig(): failed to read the size, got" << opRes << "bytes instead of" << sizeof(dataSize)
                    << "bytes";
        return std::nullopt;
    }
    if (dataSize < 1) {
        qCritical() << "readIpcSslConfig(): got a bad size =" << dataSize;
        return std::nullopt;
    }
    // Without a bound, a damaged size would make us allocate whatever it says.
    if (dataSize > kMaxIpcSslConfigSize) {
        qCritical() << "readIpcSslConfig(): got a bad size =" << dataSize << "above the limit of" << kMaxIpcSslConfigSize;
        return std::nullopt;
    }

    QByteArray block(static_cast<qsizetype>(dataSize), Qt::Uninitialized);
    const qint64 got = readUntil(fd, block.data(), dataSize, deadline);
    if (got <= 0) {
        qCritical() << "readIpcSslConfig(): empty read";
        return std::nullopt;
    }
    if (got < dataSize) {
        qCritical() << "readIpcSslConfig(): partial read, actual size =" << got;
        return std::nullopt;
    }
    return block;
}

IpcSslMaterial processIpcSslConfig(const QByteArray& block)
{
    using calls::sdk::TlsBlockFault;
    using calls::sdk::TlsItemTag;
    qInfo() << "processIpcSslConfig()";

    auto decoded = calls::sdk::decodeTlsBlock(std::string_view(block.constData(), static_cast<std::size_t>(block.size())));
    for (const std::int64_t tag : decoded.tags) {
        switch (static_cast<TlsItemTag>(tag)) {
        case TlsItemTag::RootCertificate:
            qInfo() << "processIpcSslConfig(): got a root certificate";
            break;
        case TlsItemTag::ServerCertificate:
            qInfo() << "processIpcSslConfig(): got a server's certificate";
            break;
        case TlsItemTag::ServerKey:
            qInfo() << "processIpcSslConfig(): got a server's private key";
            break;
        case TlsItemTag::ClientCertificate:
            qInfo() << "processIpcSslConfig(): got a client's certificate";
            break;
        case TlsItemTag::ClientKey:
            qInfo() << "processIpcSslConfig(): got a client's private key";
            break;
        default:
            qWarning() << "processIpcSslConfig(): unexpected frame type";
            break;
        }
    }
    if (decoded.fault) {
        switch (*decoded.fault) {
        case TlsBlockFault::Empty:
            qCritical() << "processIpcSslConfig(): empty data frame";
            break;
        case TlsBlockFault::BadMarker:
            qCritical() << "processIpcSslConfig(): bad framing";
            break;
        case TlsBlockFault::UnsupportedTag:
            qCritical() << "processIpcSslConfig(): unsupported frame type";
            break;
        case TlsBlockFault::BadItemSize:
            qCritical() << "processIpcSslConfig(): bad frame size";
            break;
        case TlsBlockFault::ItemBeyondBlock:
            qCritical() << "processIpcSslConfig(): frame size is larger than actual data buffer";
            break;
        }
    }
    return {std::move(decoded.material), decoded.fault.has_value()};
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

} // namespace Utils

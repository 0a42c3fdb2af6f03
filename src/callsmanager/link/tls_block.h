#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QByteArray>

namespace Calls::Native {

enum class TlsItemTag : std::int64_t {
    RootCertificate = 0,
    ServerCertificate = 1,
    ServerKey = 2,
    ClientCertificate = 3,
    ClientKey = 4,
};

struct TlsItem {
    TlsItemTag tag;
    std::string content;
};

// The TLS material as the service reads it from its standard input: the marker 0x7E7E7E7E7E7E7E7E,
// then per item its tag, its length and its bytes, all numbers signed 64-bit big-endian.
QByteArray tlsBlock(const std::vector<TlsItem>& items);

} // namespace Calls::Native

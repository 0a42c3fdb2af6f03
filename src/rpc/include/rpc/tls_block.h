#pragma once

// The link's TLS material as the messenger hands it to the service on the service's standard input:
// an 8-byte size in host byte order, then the block of that size: the marker 0x7E7E7E7E7E7E7E7E and
// per item its tag, its length and its bytes, every number signed 64-bit big-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calls::sdk {

enum class TlsItemTag : std::int64_t {
    RootCertificate = 0,
    ServerCertificate = 1,
    ServerKey = 2,
    ClientCertificate = 3,
    ClientKey = 4,
};

inline constexpr std::int64_t kTlsBlockMarker = 0x7E7E7E7E7E7E7E7E;
// The certificates and keys of the link fit in a few kilobytes; anything far larger is not ours.
inline constexpr std::int64_t kMaxTlsBlockSize = 1 << 20;
inline constexpr std::size_t kTlsBlockSizeBytes = 8;

// PEM texts; the client's pair only when the service reports its port through bootstrap.
struct TlsMaterial {
    std::optional<std::string> rootCertificate;
    std::optional<std::string> serverCertificate;
    std::optional<std::string> serverKey;
    std::optional<std::string> clientCertificate;
    std::optional<std::string> clientKey;

    // The root and the server's certificate and key: what a server needs to authenticate its clients.
    bool hasServerMaterial() const { return rootCertificate && serverCertificate && serverKey; }
};

struct TlsItem {
    TlsItemTag tag;
    std::string content;
};

// Writes a block item by item.
class TlsBlockWriter {
public:
    explicit TlsBlockWriter(std::int64_t marker = kTlsBlockMarker);

    TlsBlockWriter& item(TlsItemTag tag, std::string_view content);
    // Any tag and any stated length, whatever the content: how tests write damaged blocks.
    TlsBlockWriter& rawItem(std::int64_t tag, std::int64_t length, std::string_view content);

    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

std::string encodeTlsBlock(const std::vector<TlsItem>& items);
// The items present, in the order of their tags.
std::string encodeTlsBlock(const TlsMaterial& material);

// The size that goes before the block.
std::array<char, kTlsBlockSizeBytes> encodeTlsBlockSize(std::int64_t size);
std::int64_t decodeTlsBlockSize(const std::array<char, kTlsBlockSizeBytes>& bytes);

enum class TlsBlockFault {
    Empty,
    // The block does not begin with the marker.
    BadMarker,
    // A tag above the last known one. Negative tags are skipped instead.
    UnsupportedTag,
    // An item whose length is below 1, or whose tag and length are cut short.
    BadItemSize,
    // An item longer than what is left of the block.
    ItemBeyondBlock,
};

struct DecodedTlsBlock {
    TlsMaterial material;
    // The tags of the items read, in their order, skipped ones included. Of two items with one tag
    // the later wins.
    std::vector<std::int64_t> tags;
    // Set when the reading stopped at a fault; the items read before it stay.
    std::optional<TlsBlockFault> fault;
};

DecodedTlsBlock decodeTlsBlock(std::string_view block);

} // namespace calls::sdk

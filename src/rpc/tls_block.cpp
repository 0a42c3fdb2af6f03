#include "rpc/tls_block.h"

#include <cstring>

namespace calls::sdk {
namespace {

constexpr std::size_t kNumberBytes = 8;

void appendBigEndian(std::string& bytes, std::int64_t value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
}

// Empty when fewer than eight bytes are left at `offset`; the offset moves past the number read.
std::optional<std::int64_t> readBigEndian(std::string_view bytes, std::size_t& offset)
{
    if (bytes.size() - offset < kNumberBytes) {
        return std::nullopt;
    }
    std::uint64_t bits = 0;
    for (std::size_t index = 0; index < kNumberBytes; ++index) {
        bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + index]);
    }
    offset += kNumberBytes;
    return static_cast<std::int64_t>(bits);
}

std::optional<std::string>* slotOf(TlsMaterial& material, std::int64_t tag)
{
    switch (static_cast<TlsItemTag>(tag)) {
    case TlsItemTag::RootCertificate:
        return &material.rootCertificate;
    case TlsItemTag::ServerCertificate:
        return &material.serverCertificate;
    case TlsItemTag::ServerKey:
        return &material.serverKey;
    case TlsItemTag::ClientCertificate:
        return &material.clientCertificate;
    case TlsItemTag::ClientKey:
        return &material.clientKey;
    }
    return nullptr;
}

} // namespace

TlsBlockWriter::TlsBlockWriter(std::int64_t marker) { appendBigEndian(m_bytes, marker); }

TlsBlockWriter& TlsBlockWriter::item(TlsItemTag tag, std::string_view content)
{
    return rawItem(static_cast<std::int64_t>(tag), static_cast<std::int64_t>(content.size()), content);
}

TlsBlockWriter& TlsBlockWriter::rawItem(std::int64_t tag, std::int64_t length, std::string_view content)
{
    appendBigEndian(m_bytes, tag);
    appendBigEndian(m_bytes, length);
    m_bytes.append(content);
    return *this;
}

std::string encodeTlsBlock(const std::vector<TlsItem>& items)
{
    TlsBlockWriter writer;
    for (const auto& item : items) {
        writer.item(item.tag, item.content);
    }
    return writer.bytes();
}

std::string encodeTlsBlock(const TlsMaterial& material)
{
    TlsBlockWriter writer;
    const std::pair<TlsItemTag, const std::optional<std::string>*> items[] = {
        {TlsItemTag::RootCertificate, &material.rootCertificate},
        {TlsItemTag::ServerCertificate, &material.serverCertificate},
        {TlsItemTag::ServerKey, &material.serverKey},
        {TlsItemTag::ClientCertificate, &material.clientCertificate},
        {TlsItemTag::ClientKey, &material.clientKey},
    };
    for (const auto& [tag, content] : items) {
        if (*content) {
            writer.item(tag, **content);
        }
    }
    return writer.bytes();
}

std::array<char, kTlsBlockSizeBytes> encodeTlsBlockSize(std::int64_t size)
{
    std::array<char, kTlsBlockSizeBytes> bytes{};
    std::memcpy(bytes.data(), &size, sizeof(size));
    return bytes;
}

std::int64_t decodeTlsBlockSize(const std::array<char, kTlsBlockSizeBytes>& bytes)
{
    std::int64_t size = 0;
    std::memcpy(&size, bytes.data(), sizeof(size));
    return size;
}

DecodedTlsBlock decodeTlsBlock(std::string_view block)
{
    DecodedTlsBlock decoded;
    if (block.empty()) {
        decoded.fault = TlsBlockFault::Empty;
        return decoded;
    }
    std::size_t offset = 0;
    if (readBigEndian(block, offset) != kTlsBlockMarker) {
        decoded.fault = TlsBlockFault::BadMarker;
        return decoded;
    }
    while (offset < block.size()) {
        const auto tag = readBigEndian(block, offset);
        const auto length = readBigEndian(block, offset);
        if (tag && *tag > static_cast<std::int64_t>(TlsItemTag::ClientKey)) {
            decoded.fault = TlsBlockFault::UnsupportedTag;
            return decoded;
        }
        if (!tag || !length || *length < 1) {
            decoded.fault = TlsBlockFault::BadItemSize;
            return decoded;
        }
        if (static_cast<std::uint64_t>(*length) > block.size() - offset) {
            decoded.fault = TlsBlockFault::ItemBeyondBlock;
            return decoded;
        }
        const auto size = static_cast<std::size_t>(*length);
        decoded.tags.push_back(*tag);
        if (auto* slot = slotOf(decoded.material, *tag)) {
            *slot = std::string(block.substr(offset, size));
        }
        offset += size;
    }
    return decoded;
}

} // namespace calls::sdk

// The TLS block codec: what the messenger writes, the service reads back, and every damaged block
// stops the reading at its fault with the items before it kept.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "rpc/tls_block.h"

using namespace calls::sdk;

namespace {

std::string withoutLastByte(std::string bytes)
{
    bytes.pop_back();
    return bytes;
}

struct BlockCase {
    const char* name;
    std::string block;
    std::optional<TlsBlockFault> fault;
    // Tags of the items read, in order.
    std::vector<std::int64_t> tags;
    TlsMaterial material;
};

class TlsBlockDecodeTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(TlsBlockDecodeTest, ReadsUpToTheFirstFault)
{
    const BlockCase& expected = GetParam();
    const DecodedTlsBlock decoded = decodeTlsBlock(expected.block);
    EXPECT_EQ(decoded.fault, expected.fault);
    EXPECT_EQ(decoded.tags, expected.tags);
    EXPECT_EQ(decoded.material.rootCertificate, expected.material.rootCertificate);
    EXPECT_EQ(decoded.material.serverCertificate, expected.material.serverCertificate);
    EXPECT_EQ(decoded.material.serverKey, expected.material.serverKey);
    EXPECT_EQ(decoded.material.clientCertificate, expected.material.clientCertificate);
    EXPECT_EQ(decoded.material.clientKey, expected.material.clientKey);
}

const std::string kMarker = TlsBlockWriter().bytes();

INSTANTIATE_TEST_SUITE_P(
    Blocks, TlsBlockDecodeTest,
    ::testing::Values(
        BlockCase{"all_items",
                  encodeTlsBlock({{TlsItemTag::RootCertificate, "root"},
                                  {TlsItemTag::ServerCertificate, "cert"},
                                  {TlsItemTag::ServerKey, "key"},
                                  {TlsItemTag::ClientCertificate, "client cert"},
                                  {TlsItemTag::ClientKey, "client key"}}),
                  std::nullopt,
                  {0, 1, 2, 3, 4},
                  {"root", "cert", "key", "client cert", "client key"}},
        BlockCase{"marker_only", kMarker, std::nullopt, {}, {}},
        BlockCase{"items_in_any_order",
                  encodeTlsBlock({{TlsItemTag::ServerKey, "key"}, {TlsItemTag::RootCertificate, "root"}}),
                  std::nullopt,
                  {2, 0},
                  {.rootCertificate = "root", .serverKey = "key"}},
        BlockCase{"later_item_of_a_tag_wins",
                  encodeTlsBlock({{TlsItemTag::ServerCertificate, "first"}, {TlsItemTag::ServerCertificate, "second"}}),
                  std::nullopt,
                  {1, 1},
                  {.serverCertificate = "second"}},
        BlockCase{"negative_tag_skipped",
                  TlsBlockWriter().rawItem(-1, 1, "x").item(TlsItemTag::RootCertificate, "root").bytes(),
                  std::nullopt,
                  {-1, 0},
                  {.rootCertificate = "root"}},
        BlockCase{"binary_content_kept_whole",
                  encodeTlsBlock({{TlsItemTag::RootCertificate, std::string("\0\x7e\xff", 3)}}),
                  std::nullopt,
                  {0},
                  {.rootCertificate = std::string("\0\x7e\xff", 3)}},
        BlockCase{"empty", "", TlsBlockFault::Empty, {}, {}},
        BlockCase{"short_marker", "\x7e\x7e", TlsBlockFault::BadMarker, {}, {}},
        BlockCase{"wrong_marker",
                  TlsBlockWriter(7).item(TlsItemTag::RootCertificate, "root").bytes(),
                  TlsBlockFault::BadMarker,
                  {},
                  {}},
        BlockCase{"unsupported_tag_after_two",
                  TlsBlockWriter()
                      .item(TlsItemTag::RootCertificate, "root")
                      .item(TlsItemTag::ServerCertificate, "cert")
                      .rawItem(5, 1, "x")
                      .item(TlsItemTag::ServerKey, "key")
                      .bytes(),
                  TlsBlockFault::UnsupportedTag,
                  {0, 1},
                  {.rootCertificate = "root", .serverCertificate = "cert"}},
        BlockCase{"largest_tag",
                  TlsBlockWriter().rawItem(std::numeric_limits<std::int64_t>::max(), 1, "x").bytes(),
                  TlsBlockFault::UnsupportedTag,
                  {},
                  {}},
        BlockCase{"zero_length", TlsBlockWriter().rawItem(0, 0, "").bytes(), TlsBlockFault::BadItemSize, {}, {}},
        BlockCase{"negative_length", TlsBlockWriter().rawItem(0, -8, "12345678").bytes(), TlsBlockFault::BadItemSize, {}, {}},
        BlockCase{"cut_in_the_tag", kMarker + std::string(5, '\0'), TlsBlockFault::BadItemSize, {}, {}},
        BlockCase{"cut_in_the_length",
                  encodeTlsBlock({{TlsItemTag::RootCertificate, "root"}}) + std::string(12, '\0'),
                  TlsBlockFault::BadItemSize,
                  {0},
                  {.rootCertificate = "root"}},
        BlockCase{"length_beyond_the_block",
                  withoutLastByte(encodeTlsBlock({{TlsItemTag::ServerCertificate, "cert"}})),
                  TlsBlockFault::ItemBeyondBlock,
                  {},
                  {}},
        BlockCase{"largest_length",
                  TlsBlockWriter().rawItem(0, std::numeric_limits<std::int64_t>::max(), "root").bytes(),
                  TlsBlockFault::ItemBeyondBlock,
                  {},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TlsBlockEncodeTest, MaterialIsWrittenInTagOrderAndReadBackWhole)
{
    const TlsMaterial material{.rootCertificate = "root", .serverCertificate = "cert", .serverKey = "key"};
    const std::string block = encodeTlsBlock(material);
    EXPECT_EQ(
        block,
        encodeTlsBlock(
            {{TlsItemTag::RootCertificate, "root"}, {TlsItemTag::ServerCertificate, "cert"}, {TlsItemTag::ServerKey, "key"}}));
    const DecodedTlsBlock decoded = decodeTlsBlock(block);
    EXPECT_FALSE(decoded.fault);
    EXPECT_TRUE(decoded.material.hasServerMaterial());
    EXPECT_FALSE(decoded.material.clientCertificate);
}

TEST(TlsBlockEncodeTest, NumbersAreBigEndian)
{
    const std::string block = encodeTlsBlock({{TlsItemTag::ServerKey, "k"}});
    const std::string expected =
        std::string(8, '\x7e') + std::string("\0\0\0\0\0\0\0\x02", 8) + std::string("\0\0\0\0\0\0\0\x01", 8) + "k";
    EXPECT_EQ(block, expected);
}

// The messenger writes what its generator gave, an empty text too; the service then refuses it.
TEST(TlsBlockEncodeTest, EmptyContentIsWrittenWithLengthZero)
{
    const TlsMaterial material{.rootCertificate = "root", .serverCertificate = "cert", .serverKey = ""};
    const std::string block = encodeTlsBlock(material);
    EXPECT_EQ(block.size(), 8 + (16 + 4) + (16 + 4) + 16);
    EXPECT_EQ(block.substr(block.size() - 16), std::string("\0\0\0\0\0\0\0\x02\0\0\0\0\0\0\0\0", 16));
    const DecodedTlsBlock decoded = decodeTlsBlock(block);
    EXPECT_EQ(decoded.fault, TlsBlockFault::BadItemSize);
    EXPECT_EQ(decoded.tags, (std::vector<std::int64_t>{0, 1}));
}

TEST(TlsBlockEncodeTest, SizeGoesInHostOrder)
{
    const std::int64_t size = 0x0102030405060708;
    const auto bytes = encodeTlsBlockSize(size);
    std::int64_t read = 0;
    std::memcpy(&read, bytes.data(), sizeof(read));
    EXPECT_EQ(read, size);
    EXPECT_EQ(decodeTlsBlockSize(bytes), size);
}

} // namespace

#include "core/transport/binary_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace calls::transport;

namespace {

// Values written back to back, as the server sends them.
class Wire {
public:
    Wire& add(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& write)
    {
        write(m_packer);
        return *this;
    }
    template <class T>
    Wire& value(const T& v)
    {
        m_packer.pack(v);
        return *this;
    }
    Wire& nil()
    {
        m_packer.pack_nil();
        return *this;
    }
    std::vector<char> bytes() const { return {m_buffer.data(), m_buffer.data() + m_buffer.size()}; }

private:
    msgpack::sbuffer m_buffer;
    msgpack::packer<msgpack::sbuffer> m_packer{m_buffer};
};

std::shared_ptr<Message> decode(const std::vector<char>& bytes)
{
    const calls::MsgPackBody body(bytes);
    return decodeBinaryMessage(MessageDeserializerDispatcher::instance(), body);
}

// The text of the failure, or "" when the buffer decodes.
std::string failure(const std::vector<char>& bytes)
{
    try {
        decode(bytes);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

template <class T>
T decodeAs(const std::vector<char>& bytes)
{
    const auto message = decode(bytes);
    const auto* typed = dynamic_cast<const T*>(message.get());
    if (!typed)
        throw std::runtime_error("not of the expected kind");
    return *typed;
}

} // namespace

TEST(BinaryMessagesTest, RegistryHoldsTheEightKinds)
{
    const auto& registry = MessageDeserializerDispatcher::instance();
    EXPECT_EQ(registry.size(), 8u);
    EXPECT_EQ(registry.deserializerFor(1).name(), "'IDMappings' binary message");
    EXPECT_EQ(registry.deserializerFor(3).name(), "'SpeakerChanged' binary message");
    EXPECT_EQ(registry.deserializerFor(8).name(), "'MovieUpdateNotification' binary message");
    EXPECT_EQ(&registry.deserializerFor(9), &registry.generic());
    EXPECT_EQ(registry.generic().name(), "generic binary message");
}

TEST(BinaryMessagesTest, RegisteringAKindAgainKeepsTheFirstDeserializer)
{
    auto& registry = MessageDeserializerDispatcher::instance();
    const auto* first = &registry.deserializerFor(SpeakerChanged::typeId);
    registry.registerDeserializer<SpeakerChanged>();
    EXPECT_EQ(&registry.deserializerFor(SpeakerChanged::typeId), first);
    EXPECT_EQ(registry.size(), 8u);
}

TEST(BinaryMessagesTest, KindsReadFromTheirWireForm)
{
    const auto speaker = decodeAs<SpeakerChanged>(Wire().value(3).value(17).bytes());
    EXPECT_EQ(speaker.type, 3);
    EXPECT_EQ(speaker.speaker, 17);

    // The two bytes 03 07, and a positional payload with an absent media source.
    EXPECT_EQ(decodeAs<SpeakerChanged>({0x03, 0x07}).speaker, 7);
    const auto quality =
        decodeAs<VideoQualityUpdate>({0x05, char(0x93), char(0xcd), 0x01, char(0xf4), char(0xcd), 0x01, 0x68, char(0xc0)});
    EXPECT_EQ(quality.payload, (VideoQualityPayload{500, 360, std::nullopt}));

    const auto mappings = decodeAs<IDMappings>(Wire()
                                                   .value(1)
                                                   .add([](auto& p) {
                                                       p.pack_map(3);
                                                       p.pack(std::string("a"));
                                                       p.pack(4);
                                                       p.pack(std::string("b"));
                                                       p.pack(5);
                                                       p.pack(std::string("a"));
                                                       p.pack(6);
                                                   })
                                                   .bytes());
    EXPECT_EQ(mappings.composite2compactIDs, (std::map<std::string, std::int32_t>{{"a", 6}, {"b", 5}}));

    EXPECT_FALSE(decodeAs<AudioActivity>(Wire().value(2).nil().bytes()).activeParticipants.has_value());
    EXPECT_EQ(decodeAs<AudioActivity>(Wire().value(2).add([](auto& p) { p.pack_array(0); }).bytes()).activeParticipants,
              std::vector<std::int32_t>{});
    EXPECT_EQ(decodeAs<SpeakerChanged>(Wire().value(3).value(std::numeric_limits<std::int32_t>::min()).bytes()).speaker,
              std::numeric_limits<std::int32_t>::min());

    const auto scores = decodeAs<NetworkStatus>(Wire()
                                                    .value(6)
                                                    .add([](auto& p) {
                                                        p.pack_map(2);
                                                        p.pack(4);
                                                        p.pack(50);
                                                        p.pack(4);
                                                        p.pack(70);
                                                    })
                                                    .bytes());
    EXPECT_EQ(scores.compactId2score, (std::map<std::int32_t, std::int32_t>{{4, 70}}));

    const auto movies = decodeAs<MovieUpdateNotification>(Wire()
                                                              .value(8)
                                                              .add([](auto& p) {
                                                                  p.pack_array(2);
                                                                  p.pack_array(5);
                                                                  p.pack(4);
                                                                  p.pack(0.5);
                                                                  p.pack(true);
                                                                  p.pack_nil();
                                                                  p.pack(false);
                                                                  p.pack_map(5);
                                                                  p.pack(std::string("mute"));
                                                                  p.pack_nil();
                                                                  p.pack(std::string("compactId"));
                                                                  p.pack(9);
                                                                  p.pack(std::string("gain"));
                                                                  p.pack(1);
                                                                  p.pack(std::string("pause"));
                                                                  p.pack_nil();
                                                                  p.pack(std::string("offset"));
                                                                  p.pack(-3);
                                                              })
                                                              .bytes());
    ASSERT_EQ(movies.movies.size(), 2u);
    EXPECT_EQ(movies.movies[0], (MovieUpdate{4, 0.5, true, std::nullopt, false}));
    EXPECT_EQ(movies.movies[1], (MovieUpdate{9, 1.0, std::nullopt, -3, std::nullopt}));

    // Values after the ones a kind reads are ignored.
    EXPECT_EQ(decodeAs<SpeakerChanged>(Wire().value(3).value(17).value("extra").bytes()).speaker, 17);
}

TEST(BinaryMessagesTest, UnknownTypesGiveAPlainMessage)
{
    for (int type : {0, 9, 1000}) {
        const auto message = decode(Wire().value(type).value(1).bytes());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(typeid(*message), typeid(Message));
        EXPECT_EQ(message->type, type);
    }
}

TEST(BinaryMessagesTest, MalformedMessagesFailWithTheirText)
{
    const std::string badType = "'type' field is missing or invalid";
    const std::string badCast = std::bad_cast().what();
    struct Case {
        const char* what;
        std::vector<char> bytes;
        std::string error;
    };
    const auto mapWith = [](std::function<void(msgpack::packer<msgpack::sbuffer>&)> f) { return f; };
    const std::vector<Case> cases = {
        {"empty payload", {}, badType},
        {"negative type", Wire().value(-3).value(17).bytes(), badType},
        {"text type", Wire().value("3").value(17).bytes(), badType},
        {"float type", Wire().value(3.5).value(17).bytes(), badType},
        {"nil type", Wire().nil().value(17).bytes(), badType},
        {"one array holding the values",
         Wire()
             .add([](auto& p) {
                 p.pack_array(2);
                 p.pack(3);
                 p.pack(17);
             })
             .bytes(),
         badType},
        {"type above the 32-bit range", Wire().value(std::uint32_t(2147483648u)).value(17).bytes(), badCast},
        {"missing member", Wire().value(3).bytes(), "'speaker' field not found"},
        {"nil for a required integer", Wire().value(3).nil().bytes(), badCast},
        {"integer above the range", Wire().value(3).value(std::int64_t(2147483648)).bytes(), badCast},
        {"keyed record without an optional key",
         Wire()
             .value(5)
             .add(mapWith([](auto& p) {
                 p.pack_map(2);
                 p.pack(std::string("maxBitrate"));
                 p.pack(1);
                 p.pack(std::string("maxDimension"));
                 p.pack(2);
             }))
             .bytes(),
         "'mediaSource' field not found"},
        {"keyed record with an integer key",
         Wire()
             .value(5)
             .add(mapWith([](auto& p) {
                 p.pack_map(4);
                 p.pack(std::string("maxBitrate"));
                 p.pack(1);
                 p.pack(std::string("maxDimension"));
                 p.pack(2);
                 p.pack(std::string("mediaSource"));
                 p.pack_nil();
                 p.pack(7);
                 p.pack(1);
             }))
             .bytes(),
         badCast},
        {"text key where integers are due",
         Wire()
             .value(6)
             .add(mapWith([](auto& p) {
                 p.pack_map(1);
                 p.pack(std::string("4"));
                 p.pack(50);
             }))
             .bytes(),
         badCast},
        {"movies not an array", Wire().value(8).nil().bytes(), badCast},
        {"record neither array nor map", Wire().value(5).value(12).bytes(), badCast},
        {"boolean given as integer",
         Wire()
             .value(8)
             .add([](auto& p) {
                 p.pack_array(1);
                 p.pack_array(5);
                 p.pack(4);
                 p.pack_nil();
                 p.pack(1);
                 p.pack_nil();
                 p.pack_nil();
             })
             .bytes(),
         badCast},
        {"timestamp beyond the signed range",
         Wire()
             .value(7)
             .add([](auto& p) {
                 p.pack_map(1);
                 p.pack(1);
                 p.pack_array(2);
                 p.pack_nil();
                 p.pack(std::uint32_t(4294967295u));
             })
             .bytes(),
         badCast},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.bytes), c.error) << c.what;
}

TEST(BinaryMessagesTest, KeyedRecordsTakeTheFirstValueOfARepeatedKey)
{
    const auto quality = decodeAs<VideoQualityUpdate>(Wire()
                                                          .value(5)
                                                          .add([](auto& p) {
                                                              p.pack_map(4);
                                                              p.pack(std::string("maxBitrate"));
                                                              p.pack(100);
                                                              p.pack(std::string("maxBitrate"));
                                                              p.pack(200);
                                                              p.pack(std::string("maxDimension"));
                                                              p.pack(720);
                                                              p.pack(std::string("mediaSource"));
                                                              p.pack_nil();
                                                          })
                                                          .bytes());
    EXPECT_EQ(quality.payload, (VideoQualityPayload{100, 720, std::nullopt}));
}

TEST(BinaryMessagesTest, BrokenMsgpackFailsWhileUnpacking)
{
    auto bytes = Wire().value(3).value(std::string("a long enough text")).bytes();
    bytes.resize(bytes.size() - 3);
    EXPECT_THROW(calls::MsgPackBody{bytes}, msgpack::insufficient_bytes);
    try {
        calls::MsgPackBody body(bytes);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "insufficient bytes");
    }
    // 0xc1 is never used by msgpack.
    EXPECT_THROW(calls::MsgPackBody({0x03, char(0xc1)}), msgpack::parse_error);
}

TEST(BinaryMessagesTest, ContainerHeadersCannotClaimMoreThanTheBufferHolds)
{
    // An array header that claims four billion elements in a buffer of six bytes.
    const std::vector<char> claim = {0x02, char(0xdd), char(0xff), char(0xff), char(0xff), char(0xff)};
    EXPECT_THROW(calls::MsgPackBody{claim}, std::exception);
    // Nesting far beyond any message is refused.
    std::vector<char> deep(1000, char(0x91));
    deep.push_back(0x01);
    EXPECT_THROW(calls::MsgPackBody{deep}, std::exception);
}

TEST(BinaryMessagesTest, EqualityFollowsTheMembers)
{
    MovieUpdate a{4, std::nan(""), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_NE(a, a); // a NaN gain equals nothing
    MovieUpdate zero{4, 0.0, true, 1, false};
    MovieUpdate negativeZero{4, -0.0, true, 1, false};
    EXPECT_EQ(zero, negativeZero);

    AudioActivity none;
    AudioActivity empty;
    empty.activeParticipants.emplace();
    EXPECT_NE(none, empty);
    none.type = empty.type = 2;
    EXPECT_FALSE(none == empty);
}

TEST(BinaryMessagesTest, JsonTextForTheLog)
{
    const auto& registry = MessageDeserializerDispatcher::instance();
    const auto render = [&](const std::vector<char>& bytes) {
        const auto message = decode(bytes);
        return registry.deserializerFor(message->type).toJson(*message);
    };
    EXPECT_EQ(render(Wire().value(9).bytes()), R"({"type":9})");
    EXPECT_EQ(render({0x03, 0x07}), R"({"type":3,"speaker":7})");
    EXPECT_EQ(render({0x05, char(0x93), char(0xcd), 0x01, char(0xf4), char(0xcd), 0x01, 0x68, char(0xc0)}),
              R"({"type":5,"payload":{"maxBitrate":500,"maxDimension":360}})");
    EXPECT_EQ(render(Wire()
                         .value(6)
                         .add([](auto& p) {
                             p.pack_map(2);
                             p.pack(5);
                             p.pack(1);
                             p.pack(-2);
                             p.pack(3);
                         })
                         .bytes()),
              R"({"type":6,"compactId2score":{"-2":3,"5":1}})");
    EXPECT_EQ(render(Wire()
                         .value(8)
                         .add([](auto& p) {
                             p.pack_array(1);
                             p.pack_array(5);
                             p.pack(4);
                             p.pack(1);
                             p.pack_nil();
                             p.pack_nil();
                             p.pack(true);
                         })
                         .bytes()),
              R"({"type":8,"movies":[{"compactId":4,"gain":1.0,"mute":true}]})");
    EXPECT_THROW(registry.deserializerFor(3).toJson(Message{}), std::bad_cast);
}

TEST(BinaryMessagesTest, SharedWireSamplesDecode)
{
    const std::filesystem::path folder = BINARY_MESSAGE_SAMPLES;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int samples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto message = decode(bytes);
        ASSERT_NE(message, nullptr) << entry.path();
        EXPECT_NE(typeid(*message), typeid(Message)) << entry.path();
        ++samples;
    }
    EXPECT_GE(samples, 8);
}

#pragma once

// The binary messages that the calls server sends on the producer data channels: a run of msgpack
// values, the first of them the type number. Each kind is a record declared once (Boost.Hana), from
// which its msgpack reader, its equality and its JSON text for the debug log follow.

#include <boost/hana/define_struct.hpp>
#include <msgpack.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace calls {

// Every msgpack value of one received buffer, in order, as the elements of one array.
class MsgPackBody {
public:
    // Throws msgpack::insufficient_bytes ("insufficient bytes") for a value cut off by the end of
    // the buffer and the unpacker's errors for anything that is no msgpack.
    explicit MsgPackBody(std::vector<char> bytes);
    MsgPackBody(MsgPackBody&&) noexcept = default;
    MsgPackBody& operator=(MsgPackBody&&) noexcept = default;

    const msgpack::object& root() const { return m_root; }
    const std::vector<char>& bytes() const { return m_bytes; }

private:
    std::vector<char> m_bytes;
    std::unique_ptr<msgpack::zone> m_zone;
    msgpack::object m_root;
};

} // namespace calls

namespace calls::transport {

struct Message {
    Message() = default;
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;
    virtual ~Message() = default;

    friend bool operator==(const Message&, const Message&) = default;

    std::int32_t type = 0;
};

template <class T>
struct Deserializable {
    friend bool operator==(const Deserializable&, const Deserializable&) = default;
};

template <class T>
struct DeserializableMessage : Message, Deserializable<T> {
    friend bool operator==(const DeserializableMessage&, const DeserializableMessage&) = default;
};

struct VideoQualityPayload {
    BOOST_HANA_DEFINE_STRUCT(VideoQualityPayload, (std::int32_t, maxBitrate), (std::int32_t, maxDimension),
                             (std::optional<std::int32_t>, mediaSource));
    friend bool operator==(const VideoQualityPayload&, const VideoQualityPayload&) = default;
};

struct ParticipantSource {
    BOOST_HANA_DEFINE_STRUCT(ParticipantSource, (std::optional<std::int32_t>, compactID),
                             (std::optional<std::int32_t>, rtpTimestamp));
    friend bool operator==(const ParticipantSource&, const ParticipantSource&) = default;
};

struct MovieUpdate {
    BOOST_HANA_DEFINE_STRUCT(MovieUpdate, (std::int32_t, compactId), (std::optional<double>, gain), (std::optional<bool>, pause),
                             (std::optional<std::int32_t>, offset), (std::optional<bool>, mute));
    friend bool operator==(const MovieUpdate&, const MovieUpdate&) = default;
};

struct IDMappings : DeserializableMessage<IDMappings> {
    static constexpr std::int32_t typeId = 1;
    static constexpr std::string_view className = "IDMappings";
    BOOST_HANA_DEFINE_STRUCT(IDMappings, (std::map<std::string, std::int32_t>, composite2compactIDs));
    friend bool operator==(const IDMappings&, const IDMappings&) = default;
};

struct AudioActivity : DeserializableMessage<AudioActivity> {
    static constexpr std::int32_t typeId = 2;
    static constexpr std::string_view className = "AudioActivity";
    BOOST_HANA_DEFINE_STRUCT(AudioActivity, (std::optional<std::vector<std::int32_t>>, activeParticipants));
    friend bool operator==(const AudioActivity&, const AudioActivity&) = default;
};

struct SpeakerChanged : DeserializableMessage<SpeakerChanged> {
    static constexpr std::int32_t typeId = 3;
    static constexpr std::string_view className = "SpeakerChanged";
    BOOST_HANA_DEFINE_STRUCT(SpeakerChanged, (std::int32_t, speaker));
    friend bool operator==(const SpeakerChanged&, const SpeakerChanged&) = default;
};

struct StalledActivity : DeserializableMessage<StalledActivity> {
    static constexpr std::int32_t typeId = 4;
    static constexpr std::string_view className = "StalledActivity";
    BOOST_HANA_DEFINE_STRUCT(StalledActivity, (std::optional<std::vector<std::int32_t>>, stalledParticipants));
    friend bool operator==(const StalledActivity&, const StalledActivity&) = default;
};

struct VideoQualityUpdate : DeserializableMessage<VideoQualityUpdate> {
    using Payload = VideoQualityPayload;
    static constexpr std::int32_t typeId = 5;
    static constexpr std::string_view className = "VideoQualityUpdate";
    BOOST_HANA_DEFINE_STRUCT(VideoQualityUpdate, (Payload, payload));
    friend bool operator==(const VideoQualityUpdate&, const VideoQualityUpdate&) = default;
};

struct NetworkStatus : DeserializableMessage<NetworkStatus> {
    static constexpr std::int32_t typeId = 6;
    static constexpr std::string_view className = "NetworkStatus";
    BOOST_HANA_DEFINE_STRUCT(NetworkStatus, (std::map<std::int32_t, std::int32_t>, compactId2score));
    friend bool operator==(const NetworkStatus&, const NetworkStatus&) = default;
};

struct ParticipantSourcesUpdate : DeserializableMessage<ParticipantSourcesUpdate> {
    static constexpr std::int32_t typeId = 7;
    static constexpr std::string_view className = "ParticipantSourcesUpdate";
    BOOST_HANA_DEFINE_STRUCT(ParticipantSourcesUpdate, (std::map<std::int32_t, ParticipantSource>, sources));
    friend bool operator==(const ParticipantSourcesUpdate&, const ParticipantSourcesUpdate&) = default;
};

struct MovieUpdateNotification : DeserializableMessage<MovieUpdateNotification> {
    using Movie = MovieUpdate;
    static constexpr std::int32_t typeId = 8;
    static constexpr std::string_view className = "MovieUpdateNotification";
    BOOST_HANA_DEFINE_STRUCT(MovieUpdateNotification, (std::vector<Movie>, movies));
    friend bool operator==(const MovieUpdateNotification&, const MovieUpdateNotification&) = default;
};

class MessageDeserializerInterface {
public:
    virtual ~MessageDeserializerInterface() = default;
    // "'<kind>' binary message", or "generic binary message".
    virtual const std::string& name() const = 0;
    // Throws on a body the kind cannot be read from.
    virtual std::shared_ptr<Message> create(const MsgPackBody& body) const = 0;
    // One line of compact JSON; throws std::bad_cast for a message of another kind.
    virtual std::string toJson(const Message& message) const = 0;
};

// The process-wide table from type number to deserializer; numbers without an entry fall back to
// the generic deserializer, which keeps only the type.
class MessageDeserializerDispatcher {
public:
    static MessageDeserializerDispatcher& instance();

    // The first registration of a number wins.
    template <class T>
    void registerDeserializer();

    const MessageDeserializerInterface& deserializerFor(std::int32_t type) const;
    const MessageDeserializerInterface& generic() const { return *m_generic; }
    std::size_t size() const { return m_deserializers.size(); }

private:
    MessageDeserializerDispatcher();
    void add(std::int32_t type, std::unique_ptr<MessageDeserializerInterface> (*make)());

    std::unordered_map<std::int32_t, std::unique_ptr<MessageDeserializerInterface>> m_deserializers;
    std::unique_ptr<MessageDeserializerInterface> m_generic;
};

// Element 0 of the body: a positive integer, else "'type' field is missing or invalid"; one above
// the 32-bit range fails with msgpack::type_error.
std::int32_t readBinaryMessageType(const MsgPackBody& body);

// Reads the body with the deserializer its type selects; throws what that reading throws.
std::shared_ptr<Message> decodeBinaryMessage(const MessageDeserializerDispatcher& registry, const MsgPackBody& body);

template <class T>
std::unique_ptr<MessageDeserializerInterface> makeMessageDeserializer();

template <class T>
void MessageDeserializerDispatcher::registerDeserializer()
{
    add(T::typeId, &makeMessageDeserializer<T>);
}

// "'<kind>' binary message": the title of a kind in the receive logs, built once.
template <class T>
const std::string& messageTitle()
{
    static const std::string title = "'" + std::string(T::className) + "' binary message";
    return title;
}

} // namespace calls::transport

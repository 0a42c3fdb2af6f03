#include "core/transport/binary_messages.h"

#include <boost/hana.hpp>
#include <fmt/format.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <limits>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace calls {

namespace {

// Nesting the readers never need; deeper input is refused before it costs stack or memory.
constexpr std::size_t kMaxDepth = 64;

} // namespace

MsgPackBody::MsgPackBody(std::vector<char> bytes)
    : m_bytes(std::move(bytes))
    , m_zone(std::make_unique<msgpack::zone>())
{
    // A container cannot hold more elements than the bytes that are left; msgpack-c would otherwise
    // allocate what a header claims before it finds the buffer too short.
    const std::size_t size = m_bytes.size();
    const msgpack::unpack_limit limit(size, size / 2, size, size, size, kMaxDepth);
    std::vector<msgpack::object> values;
    std::size_t offset = 0;
    while (offset < size) {
        values.push_back(msgpack::unpack(*m_zone, m_bytes.data(), size, offset, nullptr, nullptr, limit));
    }
    m_root.type = msgpack::type::ARRAY;
    m_root.via.array.size = static_cast<std::uint32_t>(values.size());
    m_root.via.array.ptr = values.empty() ? nullptr
                                          : static_cast<msgpack::object*>(m_zone->allocate_align(
                                                sizeof(msgpack::object) * values.size(), alignof(msgpack::object)));
    std::copy(values.begin(), values.end(), m_root.via.array.ptr);
}

} // namespace calls

namespace calls::transport {

namespace {

[[noreturn]] void fieldNotFound(std::string_view name)
{
    throw msgpack::insufficient_bytes(fmt::format("'{}' field not found", name));
}

template <class T>
struct IsOptional : std::false_type {
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
};
template <class T>
struct IsVector : std::false_type {
};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
};
template <class T>
struct IsMap : std::false_type {
};
template <class K, class V>
struct IsMap<std::map<K, V>> : std::true_type {
};

template <class T>
concept Record = boost::hana::Struct<T>::value;

std::string keyText(const msgpack::object& key)
{
    if (key.type == msgpack::type::STR)
        return std::string(key.via.str.ptr, key.via.str.size);
    if (key.type == msgpack::type::BIN)
        return std::string(key.via.bin.ptr, key.via.bin.size);
    throw msgpack::type_error();
}

// Where the next positional member is read; empty until a record's first member.
struct Cursor {
    const msgpack::object* position = nullptr;
    const msgpack::object* end = nullptr;
};

// A keyed record's members by name; a repeated key keeps its first value.
using KeyTable = std::unordered_map<std::string, const msgpack::object*>;

KeyTable makeKeyTable(const msgpack::object& map)
{
    KeyTable table;
    for (std::uint32_t i = 0; i < map.via.map.size; ++i) {
        const auto& pair = map.via.map.ptr[i];
        table.try_emplace(keyText(pair.key), &pair.val);
    }
    return table;
}

template <class T>
void readValue(const msgpack::object& object, T& out);

template <Record T>
void readStruct(Cursor& cursor, const msgpack::object& object, T& out);

// The member's object: the next element of a positional record or the named value of a keyed one.
const msgpack::object& memberObject(Cursor& cursor, const KeyTable* table, std::string_view name)
{
    if (table) {
        const auto found = table->find(std::string(name));
        if (found == table->end())
            fieldNotFound(name);
        return *found->second;
    }
    if (cursor.position == cursor.end)
        fieldNotFound(name);
    return *cursor.position++;
}

template <Record T>
void readMembers(Cursor& cursor, const KeyTable* table, T& out)
{
    boost::hana::for_each(boost::hana::accessors<T>(), [&](auto accessor) {
        const auto name = boost::hana::to<char const*>(boost::hana::first(accessor));
        readValue(memberObject(cursor, table, name), boost::hana::second(accessor)(out));
    });
}

template <Record T>
void readStruct(Cursor& cursor, const msgpack::object& object, T& out)
{
    if (object.type != msgpack::type::ARRAY && object.type != msgpack::type::MAP)
        throw msgpack::type_error();
    if (object.type == msgpack::type::MAP) {
        const KeyTable table = makeKeyTable(object);
        if constexpr (std::is_base_of_v<Message, T>) {
            // The base part reads its own table, as a separately declared record would.
            const KeyTable baseTable = makeKeyTable(object);
            readValue(memberObject(cursor, &baseTable, "type"), static_cast<Message&>(out).type);
        }
        readMembers(cursor, &table, out);
        return;
    }
    if (!cursor.position) {
        cursor.position = object.via.array.ptr;
        cursor.end = object.via.array.ptr + object.via.array.size;
    }
    if constexpr (std::is_base_of_v<Message, T>)
        readValue(memberObject(cursor, nullptr, "type"), static_cast<Message&>(out).type);
    readMembers(cursor, nullptr, out);
}

template <class T>
void readValue(const msgpack::object& object, T& out)
{
    if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, bool> || std::is_same_v<T, double>) {
        // msgpack-c refuses other kinds and integers out of range with msgpack::type_error.
        out = object.as<T>();
    } else if constexpr (IsOptional<T>::value) {
        if (object.type == msgpack::type::NIL) {
            out.reset();
            return;
        }
        typename T::value_type value{};
        readValue(object, value);
        out = std::move(value);
    } else if constexpr (IsVector<T>::value) {
        if (object.type != msgpack::type::ARRAY)
            throw msgpack::type_error();
        out.clear();
        out.resize(object.via.array.size);
        for (std::uint32_t i = 0; i < object.via.array.size; ++i)
            readValue(object.via.array.ptr[i], out[i]);
    } else if constexpr (IsMap<T>::value) {
        if (object.type != msgpack::type::MAP)
            throw msgpack::type_error();
        out.clear();
        for (std::uint32_t i = 0; i < object.via.map.size; ++i) {
            const auto& pair = object.via.map.ptr[i];
            typename T::key_type key{};
            if constexpr (std::is_same_v<typename T::key_type, std::string>)
                key = keyText(pair.key);
            else
                readValue(pair.key, key);
            typename T::mapped_type value{};
            readValue(pair.val, value);
            out.insert_or_assign(std::move(key), std::move(value)); // a repeated key: the last wins
        }
    } else {
        static_assert(Record<T>);
        Cursor own;
        readStruct(own, object, out);
    }
}

// JSON text for the debug log: the record's members by name, empty optionals left out.
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

template <class T>
void writeValue(JsonWriter& writer, const T& value);

template <Record T>
void writeMembers(JsonWriter& writer, const T& value)
{
    boost::hana::for_each(boost::hana::accessors<T>(), [&](auto accessor) {
        const auto& member = boost::hana::second(accessor)(value);
        if constexpr (IsOptional<std::decay_t<decltype(member)>>::value) {
            if (!member)
                return;
        }
        writer.Key(boost::hana::to<char const*>(boost::hana::first(accessor)));
        writeValue(writer, member);
    });
}

template <class T>
void writeValue(JsonWriter& writer, const T& value)
{
    if constexpr (std::is_same_v<T, std::int32_t>) {
        writer.Int(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        writer.Bool(value);
    } else if constexpr (std::is_same_v<T, double>) {
        writer.Double(value);
    } else if constexpr (IsOptional<T>::value) {
        writeValue(writer, *value);
    } else if constexpr (IsVector<T>::value) {
        writer.StartArray();
        for (const auto& element : value)
            writeValue(writer, element);
        writer.EndArray();
    } else if constexpr (IsMap<T>::value) {
        writer.StartObject();
        for (const auto& [key, element] : value) {
            if constexpr (std::is_same_v<typename T::key_type, std::string>)
                writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            else
                writer.Key(std::to_string(key).c_str());
            writeValue(writer, element);
        }
        writer.EndObject();
    } else {
        writer.StartObject();
        if constexpr (std::is_base_of_v<Message, T>) {
            writer.Key("type");
            writer.Int(value.type);
        }
        if constexpr (Record<T>)
            writeMembers(writer, value);
        writer.EndObject();
    }
}

template <class T>
std::string toJsonText(const T& value)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writeValue(writer, value);
    return std::string(buffer.GetString(), buffer.GetSize());
}

template <class T>
class MessageDeserializer final : public MessageDeserializerInterface {
public:
    const std::string& name() const override { return messageTitle<T>(); }

    std::shared_ptr<Message> create(const MsgPackBody& body) const override
    {
        T message{};
        Cursor cursor;
        readStruct(cursor, body.root(), message);
        return std::make_shared<T>(std::move(message));
    }

    std::string toJson(const Message& message) const override { return toJsonText(dynamic_cast<const T&>(message)); }
};

class GenericDeserializer final : public MessageDeserializerInterface {
public:
    const std::string& name() const override
    {
        static const std::string text = "generic binary message";
        return text;
    }

    std::shared_ptr<Message> create(const MsgPackBody& body) const override
    {
        auto message = std::make_shared<Message>();
        message->type = readBinaryMessageType(body);
        return message;
    }

    std::string toJson(const Message& message) const override { return toJsonText(message); }
};

} // namespace

template <class T>
std::unique_ptr<MessageDeserializerInterface> makeMessageDeserializer()
{
    return std::make_unique<MessageDeserializer<T>>();
}

template std::unique_ptr<MessageDeserializerInterface> makeMessageDeserializer<IDMappings>();
template std::unique_ptr<MessageDeserializerInterface> makeMessageDeserializer<AudioActivity>();
template std::unique_ptr<MessageDeserializerInterface> makeMessageDeserializer<SpeakerChanged>();
template std::unique_ptr<MessageDeserializerInterface> makeMessageDeserializer<StalledActivity>();
template std::unique_ptr<MessageDeserializerInterface> makeMessageDeserializer<VideoQualityUpdate>();
template std::unique_ptr<MessageDeserializerInterface> makeMessageDeserializer<NetworkStatus>();
template std::unique_ptr<MessageDeserializerInterface> makeMessageDeserializer<ParticipantSourcesUpdate>();
template std::unique_ptr<MessageDeserializerInterface> makeMessageDeserializer<MovieUpdateNotification>();

MessageDeserializerDispatcher::MessageDeserializerDispatcher()
    : m_generic(std::make_unique<GenericDeserializer>())
{
}

MessageDeserializerDispatcher& MessageDeserializerDispatcher::instance()
{
    static MessageDeserializerDispatcher registry;
    return registry;
}

void MessageDeserializerDispatcher::add(std::int32_t type, std::unique_ptr<MessageDeserializerInterface> (*make)())
{
    auto& slot = m_deserializers[type];
    if (!slot)
        slot = make();
}

const MessageDeserializerInterface& MessageDeserializerDispatcher::deserializerFor(std::int32_t type) const
{
    const auto found = m_deserializers.find(type);
    return found == m_deserializers.end() ? *m_generic : *found->second;
}

std::int32_t readBinaryMessageType(const MsgPackBody& body)
{
    const auto& root = body.root();
    if (root.via.array.size == 0 || root.via.array.ptr[0].type != msgpack::type::POSITIVE_INTEGER)
        throw std::runtime_error("'type' field is missing or invalid");
    return root.via.array.ptr[0].as<std::int32_t>();
}

std::shared_ptr<Message> decodeBinaryMessage(const MessageDeserializerDispatcher& registry, const MsgPackBody& body)
{
    return registry.deserializerFor(readBinaryMessageType(body)).create(body);
}

namespace {

// The kinds the calls core understands, registered in type order before main runs.
const bool kindsRegistered = [] {
    auto& registry = MessageDeserializerDispatcher::instance();
    registry.registerDeserializer<IDMappings>();
    registry.registerDeserializer<AudioActivity>();
    registry.registerDeserializer<SpeakerChanged>();
    registry.registerDeserializer<StalledActivity>();
    registry.registerDeserializer<VideoQualityUpdate>();
    registry.registerDeserializer<NetworkStatus>();
    registry.registerDeserializer<ParticipantSourcesUpdate>();
    registry.registerDeserializer<MovieUpdateNotification>();
    return true;
}();

} // namespace

} // namespace calls::transport

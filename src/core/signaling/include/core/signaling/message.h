#pragma once

// The received signaling messages: notifications, responses to commands and server errors. Each
// kind is a class with its wire name; defining a kind registers its deserializer before main().

#include "core/signaling/enums.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cereal {
class JSONInputArchive;
class JSONOutputArchive;
} // namespace cereal

namespace calls::signaling {

struct Message {
    enum class Type : std::uint8_t { UNKNOWN = 0, NOTIFICATION, RESPONSE, ERROR };

    virtual ~Message() = 0;

    std::string type;
    std::optional<std::int64_t> stamp;
};

struct Notification : Message {
    static constexpr Type kType = Type::NOTIFICATION;
    std::string notification;
};

struct SequencedMessage : Message {
    std::optional<std::int64_t> sequence;
};

struct Response : SequencedMessage {
    static constexpr Type kType = Type::RESPONSE;
    std::string response;
};

struct Error : SequencedMessage {
    static constexpr Type kType = Type::ERROR;
    std::string error;
    std::optional<std::string> message;
};

// "notification", "response" and "error", exactly; anything else is UNKNOWN.
Message::Type toMessageType(std::string_view text);
std::string_view toString(Message::Type type);

class MessageDeserializerInterface {
public:
    virtual ~MessageDeserializerInterface() = default;
    // "'<wire name>' <sort>" for a kind, "generic <sort>" for the sort's own class.
    virtual const std::string& name() const = 0;
    // Reads a message from the archive at its JSON object; throws what the reader throws.
    virtual std::shared_ptr<Message> create(cereal::JSONInputArchive& ar) const = 0;
};

class MessageDeserializerRegistry {
public:
    MessageDeserializerRegistry();

    // The first registration of a wire name wins.
    void add(Message::Type type, std::string_view wireName, std::unique_ptr<MessageDeserializerInterface> deserializer);

    // The kind's deserializer, or the generic one of the sort when no kind claims the name.
    const MessageDeserializerInterface& find(Message::Type type, std::string_view wireName) const;
    const MessageDeserializerInterface* generic(Message::Type type) const;
    std::size_t size(Message::Type type) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using NameMap = std::unordered_map<std::string, std::unique_ptr<MessageDeserializerInterface>, Hash, std::equal_to<>>;

    std::array<std::unique_ptr<MessageDeserializerInterface>, 4> m_genericDeserializers;
    std::array<NameMap, 4> m_namedDeserializers;
};

// The process-wide registry, complete from main() on and read without locks.
MessageDeserializerRegistry& deserializerRegistry();

template <class T>
bool registerDeserializer(MessageDeserializerRegistry& registry);

// Carries the registration of kind T: its static member is initialised before main().
template <class T>
struct Deserializable {
    static const bool registered;
};

template <class T>
const bool Deserializable<T>::registered = registerDeserializer<T>(deserializerRegistry());

template <class T>
struct DeserializableNotification : Notification, private Deserializable<T> {
};

template <class T>
struct DeserializableResponse : Response, private Deserializable<T> {
};

template <class T>
struct DeserializableError : Error, private Deserializable<T> {
};

} // namespace calls::signaling

CALLS_SIGNALING_ENUM_TEXTS(calls::signaling::Message::Type, notification, response, error)

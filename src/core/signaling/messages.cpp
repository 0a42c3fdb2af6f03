#include "core/signaling/message_io.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "foundation/exception_log.h"

#include <boost/stacktrace.hpp>

#include <sstream>

#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/stream.hpp>

namespace calls::signaling {

Message::~Message() = default;

namespace {

template <class T>
constexpr bool kGeneric = std::is_same_v<T, Notification> || std::is_same_v<T, Response> || std::is_same_v<T, Error>;

template <class T>
class MessageDeserializer final : public MessageDeserializerInterface {
public:
    const std::string& name() const override
    {
        static const std::string title = [] {
            if constexpr (kGeneric<T>) {
                return fmt::format("generic {}", toString(T::kType));
            } else {
                return fmt::format("'{}' {}", T::kWireName, toString(T::kType));
            }
        }();
        return title;
    }

    std::shared_ptr<Message> create(cereal::JSONInputArchive& ar) const override
    {
        auto message = std::make_shared<T>();
        load(ar, *message);
        return message;
    }
};

std::size_t indexOf(Message::Type type) { return static_cast<std::size_t>(type) < 4 ? static_cast<std::size_t>(type) : 0; }

// The sort and wire name of a built message, for writing it back.
std::pair<Message::Type, std::string_view> kindOf(const Message& message)
{
    if (const auto* notification = dynamic_cast<const Notification*>(&message)) {
        return {Message::Type::NOTIFICATION, notification->notification};
    }
    if (const auto* response = dynamic_cast<const Response*>(&message)) {
        return {Message::Type::RESPONSE, response->response};
    }
    if (const auto* error = dynamic_cast<const Error*>(&message)) {
        return {Message::Type::ERROR, error->error};
    }
    return {Message::Type::UNKNOWN, {}};
}

template <class Field>
void required(cereal::JSONInputArchive& ar, const char* key, Field& field)
{
    meta::detail::loadRequired(&ar, key, field);
}

template <class Field>
void optional(cereal::JSONInputArchive& ar, const char* key, std::optional<Field>& field)
{
    meta::detail::loadOptional(&ar, key, field);
}

// Writers of the kinds, by sort and wire name, so that messages carried inside others can be
// written back. Filled with the registry.
using Writer = void (*)(cereal::JSONOutputArchive&, const Message&);

std::array<std::unordered_map<std::string_view, Writer>, 4>& writers()
{
    static std::array<std::unordered_map<std::string_view, Writer>, 4> table;
    return table;
}

template <class T>
void writeKind(cereal::JSONOutputArchive& ar, const Message& message)
{
    save(ar, static_cast<const T&>(message));
}

} // namespace

// The envelope and payload of a message of any kind, into the object that is open.
void writeMessageMembers(cereal::JSONOutputArchive& ar, const Message& message)
{
    const auto [type, wireName] = kindOf(message);
    const auto& table = writers()[indexOf(type)];
    if (const auto found = table.find(wireName); found != table.end()) {
        found->second(ar, message);
    } else if (type == Message::Type::NOTIFICATION) {
        saveNotificationHeader(ar, static_cast<const Notification&>(message));
    } else if (type == Message::Type::RESPONSE) {
        saveResponseHeader(ar, static_cast<const Response&>(message));
    } else if (type == Message::Type::ERROR) {
        saveErrorHeader(ar, static_cast<const Error&>(message));
    }
}

MessageDeserializerRegistry::MessageDeserializerRegistry()
{
    m_genericDeserializers[indexOf(Message::Type::NOTIFICATION)] = std::make_unique<MessageDeserializer<Notification>>();
    m_genericDeserializers[indexOf(Message::Type::RESPONSE)] = std::make_unique<MessageDeserializer<Response>>();
    m_genericDeserializers[indexOf(Message::Type::ERROR)] = std::make_unique<MessageDeserializer<Error>>();
}

void MessageDeserializerRegistry::add(Message::Type type, std::string_view wireName,
                                      std::unique_ptr<MessageDeserializerInterface> deserializer)
{
    if (type == Message::Type::UNKNOWN) {
        return;
    }
    auto& slot = m_namedDeserializers[indexOf(type)][std::string(wireName)];
    if (!slot) {
        slot = std::move(deserializer);
    }
}

const MessageDeserializerInterface& MessageDeserializerRegistry::find(Message::Type type, std::string_view wireName) const
{
    const auto& names = m_namedDeserializers[indexOf(type)];
    if (const auto found = names.find(wireName); found != names.end()) {
        return *found->second;
    }
    return *m_genericDeserializers[indexOf(type)];
}

const MessageDeserializerInterface* MessageDeserializerRegistry::generic(Message::Type type) const
{
    return m_genericDeserializers[indexOf(type)].get();
}

std::size_t MessageDeserializerRegistry::size(Message::Type type) const { return m_namedDeserializers[indexOf(type)].size(); }

MessageDeserializerRegistry& deserializerRegistry()
{
    static MessageDeserializerRegistry registry;
    return registry;
}

template <class T>
bool registerDeserializer(MessageDeserializerRegistry& registry)
{
    registry.add(T::kType, T::kWireName, std::make_unique<MessageDeserializer<T>>());
    writers()[indexOf(T::kType)].emplace(T::kWireName, &writeKind<T>);
    return true;
}

// Instantiating each kind's registration runs it before main().
#define CALLS_SIGNALING_REGISTER(Class) template struct Deserializable<Class>;
CALLS_SIGNALING_KINDS(CALLS_SIGNALING_REGISTER)
#undef CALLS_SIGNALING_REGISTER

void loadMessageHeader(cereal::JSONInputArchive& ar, Message& message)
{
    required(ar, "type", message.type);
    optional(ar, "stamp", message.stamp);
}

void loadNotificationHeader(cereal::JSONInputArchive& ar, Notification& message)
{
    loadMessageHeader(ar, message);
    required(ar, "notification", message.notification);
}

void loadResponseHeader(cereal::JSONInputArchive& ar, Response& message)
{
    loadMessageHeader(ar, message);
    optional(ar, "sequence", message.sequence);
    required(ar, "response", message.response);
}

void loadErrorHeader(cereal::JSONInputArchive& ar, Error& message)
{
    loadMessageHeader(ar, message);
    optional(ar, "sequence", message.sequence);
    required(ar, "error", message.error);
    optional(ar, "message", message.message);
}

void loadCommandHeader(cereal::JSONInputArchive& ar, CommandHeader& header)
{
    required(ar, "command", header.name);
    required(ar, "sequence", header.sequence);
}

void loadMessageEnvelope(Message& message, cereal::JSONInputArchive& ar) { loadMessageHeader(ar, message); }
void loadNotificationEnvelope(Notification& message, cereal::JSONInputArchive& ar) { loadNotificationHeader(ar, message); }
void loadResponseEnvelope(Response& message, cereal::JSONInputArchive& ar) { loadResponseHeader(ar, message); }
void loadErrorEnvelope(Error& message, cereal::JSONInputArchive& ar) { loadErrorHeader(ar, message); }

void saveMessageHeader(cereal::JSONOutputArchive& ar, const Message& message)
{
    meta::detail::saveRequired(ar, "type", message.type);
    meta::detail::saveOptional(ar, "stamp", message.stamp);
}

void saveNotificationHeader(cereal::JSONOutputArchive& ar, const Notification& message)
{
    saveMessageHeader(ar, message);
    meta::detail::saveRequired(ar, "notification", message.notification);
}

void saveResponseHeader(cereal::JSONOutputArchive& ar, const Response& message)
{
    saveMessageHeader(ar, message);
    meta::detail::saveOptional(ar, "sequence", message.sequence);
    meta::detail::saveRequired(ar, "response", message.response);
}

void saveErrorHeader(cereal::JSONOutputArchive& ar, const Error& message)
{
    saveMessageHeader(ar, message);
    meta::detail::saveOptional(ar, "sequence", message.sequence);
    meta::detail::saveRequired(ar, "error", message.error);
    meta::detail::saveOptional(ar, "message", message.message);
}

void saveCommandHeader(cereal::JSONOutputArchive& ar, const CommandHeader& header)
{
    meta::detail::saveRequired(ar, "command", header.name);
    meta::detail::saveRequired(ar, "sequence", header.sequence);
}

namespace {

struct Lookup {
    const MessageDeserializerInterface* deserializer = nullptr;
    std::string typeText;
    std::string wireName;
};

Lookup lookUp(const MessageDeserializerRegistry& registry, cereal::JSONInputArchive& ar)
{
    Lookup lookup;
    required(ar, "type", lookup.typeText);
    const Message::Type type = toMessageType(lookup.typeText);
    if (type == Message::Type::UNKNOWN) {
        std_utils::throwWithTrace(cereal::Exception(fmt::format("'{}' message type is not supported", lookup.typeText)));
    }
    // The wire name sits under the key that the type names.
    required(ar, lookup.typeText.c_str(), lookup.wireName);
    lookup.deserializer = &registry.find(type, lookup.wireName);
    return lookup;
}

// A key that occurs twice may be read at another of its places by the kind's reader; the envelope
// keeps the texts that chose the kind, so that the message is written back as the same kind.
std::shared_ptr<Message> create(const Lookup& lookup, cereal::JSONInputArchive& ar)
{
    auto message = lookup.deserializer->create(ar);
    message->type = lookup.typeText;
    if (auto* notification = dynamic_cast<Notification*>(message.get())) {
        notification->notification = lookup.wireName;
    } else if (auto* response = dynamic_cast<Response*>(message.get())) {
        response->response = lookup.wireName;
    } else if (auto* error = dynamic_cast<Error*>(message.get())) {
        error->error = lookup.wireName;
    }
    return message;
}

} // namespace

const MessageDeserializerInterface& findDeserializer(cereal::JSONInputArchive& ar)
{
    return *lookUp(deserializerRegistry(), ar).deserializer;
}

std::shared_ptr<Message> createMessage(cereal::JSONInputArchive& ar)
{
    meta::detail::StrictWireScope strict;
    const auto lookup = lookUp(deserializerRegistry(), ar);
    return create(lookup, ar);
}

std::shared_ptr<Message> deserializeMessage(cereal::JSONInputArchive& ar)
{
    return transport::deserializeMessage(deserializerRegistry(), ar);
}

} // namespace calls::signaling

namespace calls::transport {

std::shared_ptr<signaling::Message> deserializeMessage(const signaling::MessageDeserializerRegistry& registry,
                                                       cereal::JSONInputArchive& ar)
{
    meta::detail::StrictWireScope strict;
    std::string title = "message";
    try {
        const auto lookup = signaling::lookUp(registry, ar);
        title = lookup.deserializer->name();
        auto message = signaling::create(lookup, ar);
        spdlog::default_logger_raw()->info("signaling::deserializeMessage(): Deserialized {}", title);
        return message;
    } catch (const cereal::Exception& error) {
        spdlog::default_logger_raw()->error("signaling::deserializeMessage(): On {} deserialization: {}", title, error.what());
        // Written here rather than through the foundation's logger of traces: the fuzz target
        // builds this unit without the foundation's sources.
        if (const auto* trace = boost::get_error_info<std_utils::Traced>(error)) {
            std::ostringstream text;
            text << *trace;
            spdlog::default_logger_raw()->trace("{}", text.str());
        }
        return nullptr;
    }
}

} // namespace calls::transport

namespace calls::signaling {

std::shared_ptr<Message> readMessage(std::string_view text)
{
    std::string rewritten;
    std::string error;
    const auto document = meta::detail::checkedDocumentText(text, rewritten, error);
    if (!document) {
        spdlog::default_logger_raw()->error("signaling::readMessage(): On message parse: {}", error);
        return nullptr;
    }
    boost::iostreams::stream<boost::iostreams::array_source> stream(document->data(), document->size());
    meta::detail::InputArchiveHolder holder(stream);
    return deserializeMessage(holder.archive());
}

bool sameMessage(const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b)
{
    if (!a || !b) {
        return !a && !b;
    }
    const Message& left = *a;
    const Message& right = *b;
    return typeid(left) == typeid(right) && messageText(left) == messageText(right);
}

std::string messageText(const Message& message)
{
    return detail::writeText([&message](cereal::JSONOutputArchive& ar) { writeMessageMembers(ar, message); });
}

std::string detail::writeText(const std::function<void(cereal::JSONOutputArchive&)>& body)
{
    std::string text;
    {
        meta::detail::StrictWireScope strict;
        boost::iostreams::stream<meta::detail::StringSink> stream(text);
        {
            cereal::JSONOutputArchive ar(stream, cereal::JSONOutputArchive::Options::NoIndent());
            body(ar);
        } // the archive closes the root object
        stream.flush();
    }
    meta::detail::compactJson(text);
    return text;
}

} // namespace calls::signaling

void calls::meta::JsonMember<calls::signaling::MessageList>::read(cereal::JSONInputArchive& ar, const char* name,
                                                                  calls::signaling::MessageList& messages)
{
    using namespace calls::meta::detail;
    if (openNode(ar, name) == NodeKind::Scalar) {
        throwMemberFailure("JSON Parsing error - not a list");
    }
    NodeGuard guard(ar);
    cereal::size_type size = 0;
    ar.loadSize(size); // an object is not a list
    calls::signaling::MessageList items(static_cast<std::size_t>(size));
    for (auto& item : items) {
        if (openNode(ar, nullptr) == NodeKind::Scalar) {
            spdlog::default_logger_raw()->error("signaling::deserializeMessage(): On message deserialization: not an object");
            calls::signaling::JsonValue skipped; // steps over the element
            calls::signaling::loadJsonValue(ar, nullptr, skipped);
            continue;
        }
        NodeGuard element(ar);
        item = calls::signaling::deserializeMessage(ar);
    }
    messages = std::move(items);
}

void calls::meta::JsonMember<calls::signaling::MessageList>::write(cereal::JSONOutputArchive& ar, const char* name,
                                                                   const calls::signaling::MessageList& messages)
{
    using namespace calls::signaling;
    ar.setNextName(name);
    ar.startNode();
    ar.makeArray();
    for (const auto& message : messages) {
        if (!message) {
            ar.writeName();
            ar.saveValue(nullptr); // an element that could not be read
            continue;
        }
        ar.startNode();
        writeMessageMembers(ar, *message);
        ar.finishNode();
    }
    ar.finishNode();
}

void calls::meta::JsonMember<calls::signaling::Nullable<calls::signaling::PeerId>>::read(
    cereal::JSONInputArchive& ar, const char* name, calls::signaling::Nullable<calls::signaling::PeerId>& peerId)
{
    using namespace calls::meta::detail;
    ar.setNextName(name);
    try {
        std::nullptr_t null = nullptr;
        ar.loadValue(null);
        peerId.reset();
        return;
    } catch (const cereal::RapidJSONException&) {
        // Not null: perhaps the record.
    } catch (const cereal::Exception&) {
        ar.setNextName(nullptr);
        throwMemberFailure("JSON Parsing failed - no valid variant");
    }
    if (openNode(ar, name) == NodeKind::Container) {
        NodeGuard guard(ar);
        if (ar.getNodeName() != nullptr || !openedArray(ar)) {
            calls::signaling::PeerId value;
            readMembers(&ar, value);
            peerId = value;
            return;
        }
    }
    throwMemberFailure("JSON Parsing failed - no valid variant");
}

void calls::meta::JsonMember<calls::signaling::Nullable<calls::signaling::PeerId>>::write(
    cereal::JSONOutputArchive& ar, const char* name, const calls::signaling::Nullable<calls::signaling::PeerId>& peerId)
{
    if (!peerId) {
        ar.setNextName(name);
        ar.writeName();
        ar.saveValue(nullptr);
        return;
    }
    calls::meta::detail::writeValue(ar, name, *peerId);
}

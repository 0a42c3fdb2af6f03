#pragma once

// Reading and writing of signaling messages and commands over cereal's JSON archives. Every failure
// of a reader or writer is a calls::StructCerealizationError carrying the archive's text.

#include "core/signaling/commands.h"
#include "core/signaling/responses.h"

#include "core/types/json/json.h"

#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/stream.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace calls::signaling {

// Envelopes.
void loadMessageHeader(cereal::JSONInputArchive& ar, Message& message);
void loadNotificationHeader(cereal::JSONInputArchive& ar, Notification& message);
void loadResponseHeader(cereal::JSONInputArchive& ar, Response& message);
void loadErrorHeader(cereal::JSONInputArchive& ar, Error& message);
void loadCommandHeader(cereal::JSONInputArchive& ar, CommandHeader& header);
void loadMessageEnvelope(Message& message, cereal::JSONInputArchive& ar);
void loadNotificationEnvelope(Notification& message, cereal::JSONInputArchive& ar);
void loadResponseEnvelope(Response& message, cereal::JSONInputArchive& ar);
void loadErrorEnvelope(Error& message, cereal::JSONInputArchive& ar);

void saveMessageHeader(cereal::JSONOutputArchive& ar, const Message& message);
void saveNotificationHeader(cereal::JSONOutputArchive& ar, const Notification& message);
void saveResponseHeader(cereal::JSONOutputArchive& ar, const Response& message);
void saveErrorHeader(cereal::JSONOutputArchive& ar, const Error& message);
void saveCommandHeader(cereal::JSONOutputArchive& ar, const CommandHeader& header);

namespace detail {

inline void loadHeader(cereal::JSONInputArchive& ar, Notification& message) { loadNotificationHeader(ar, message); }
inline void loadHeader(cereal::JSONInputArchive& ar, Response& message) { loadResponseHeader(ar, message); }
inline void loadHeader(cereal::JSONInputArchive& ar, Error& message) { loadErrorHeader(ar, message); }
inline void loadHeader(cereal::JSONInputArchive& ar, CommandHeader& command) { loadCommandHeader(ar, command); }
inline void saveHeader(cereal::JSONOutputArchive& ar, const Notification& message) { saveNotificationHeader(ar, message); }
inline void saveHeader(cereal::JSONOutputArchive& ar, const Response& message) { saveResponseHeader(ar, message); }
inline void saveHeader(cereal::JSONOutputArchive& ar, const Error& message) { saveErrorHeader(ar, message); }
inline void saveHeader(cereal::JSONOutputArchive& ar, const CommandHeader& command) { saveCommandHeader(ar, command); }

// One compact JSON object holding what `body` writes; a non-finite number fails.
std::string writeText(const std::function<void(cereal::JSONOutputArchive&)>& body);

} // namespace detail

// A message kind or command: its envelope, then its own members in declaration order.
template <class T>
void load(cereal::JSONInputArchive& ar, T& value)
{
    detail::loadHeader(ar, value);
    if constexpr (meta::Record<T>) {
        meta::detail::readMembers(&ar, value);
    }
}

template <class T>
void save(cereal::JSONOutputArchive& ar, const T& value)
{
    detail::saveHeader(ar, value);
    if constexpr (meta::Record<T>) {
        meta::detail::writeMembers(ar, value);
    }
}

// Writes a message or command as one compact JSON text. Commands are numbered by their sender;
// the text is byte for byte what the server receives.
template <class T>
std::string toText(const T& value)
{
    return detail::writeText([&value](cereal::JSONOutputArchive& ar) { save(ar, value); });
}

template <class Command>
std::string serializeCommand(const Command& command)
{
    return toText(command);
}

// The deserializer of the message at the archive: the kind's, or the sort's generic one when no kind
// claims the wire name. An unknown "type" fails with "'<type>' message type is not supported".
const MessageDeserializerInterface& findDeserializer(cereal::JSONInputArchive& ar);

// Finds the deserializer by "type" and wire name and creates the message; throws what the reader
// throws (an unknown "type" as cereal::Exception "'<type>' message type is not supported").
std::shared_ptr<Message> createMessage(cereal::JSONInputArchive& ar);

// The same with the receiving side's rule: a failure is logged with the deserializer's title and
// gives an empty pointer; the message is dropped.
std::shared_ptr<Message> deserializeMessage(cereal::JSONInputArchive& ar);

// Parses one received text and deserializes it; a text that is not one JSON object is logged and
// dropped like a message that cannot be read.
std::shared_ptr<Message> readMessage(std::string_view text);

// The JSON text of a received message of any kind, as its kind's writer puts it.
std::string messageText(const Message& message);

// Reads a command (or any record with a header) back from its text; a missing or mistyped required
// member fails with calls::StructCerealizationError, as does a text that is not one JSON object.
template <class T>
T readCommand(std::string_view text)
{
    std::string rewritten;
    std::string error;
    const auto document = meta::detail::checkedDocumentText(text, rewritten, error);
    if (!document) {
        throw StructCerealizationError("JSON Parsing failed - " + error);
    }
    boost::iostreams::stream<boost::iostreams::array_source> stream(document->data(), document->size());
    meta::detail::InputArchiveHolder holder(stream);
    meta::detail::StrictWireScope strict;
    T command;
    load(holder.archive(), command);
    return command;
}

// The concrete kind of `message`, or null.
template <class T>
std::shared_ptr<const T> messageCast(const std::shared_ptr<const Message>& message)
{
    return std::dynamic_pointer_cast<const T>(message);
}

} // namespace calls::signaling

namespace calls::transport {

// Reads one received message at the archive through `registry`: a failure of the cereal family is
// logged with the deserializer's title (its call stack at trace level) and gives an empty pointer;
// any other exception reaches the caller.
std::shared_ptr<signaling::Message> deserializeMessage(const signaling::MessageDeserializerRegistry& registry,
                                                       cereal::JSONInputArchive& ar);

} // namespace calls::transport

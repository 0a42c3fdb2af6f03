#pragma once

#include "core/signaling/records.h"

#include <memory>
#include <optional>
#include <vector>

namespace calls::signaling {

struct Message;

// Complete messages carried inside another one. An element that could not be read stays empty and
// does not fail the message that carries the list.
using MessageList = std::vector<std::shared_ptr<Message>>;

// Same kind with the same JSON form; two unread elements are equal too.
bool sameMessage(const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b);

// A member whose key is required but whose value may be null.
template <class T>
struct Nullable : std::optional<T> {
    using std::optional<T>::optional;
    using std::optional<T>::operator=;
};

} // namespace calls::signaling

template <class T>
struct calls::meta::detail::WireEqual<calls::signaling::Nullable<T>> {
    static bool equal(const calls::signaling::Nullable<T>& a, const calls::signaling::Nullable<T>& b)
    {
        return calls::meta::wireEqual<std::optional<T>>(a, b);
    }
};

template <>
struct calls::meta::detail::WireEqual<std::shared_ptr<calls::signaling::Message>> {
    static bool equal(const std::shared_ptr<calls::signaling::Message>& a, const std::shared_ptr<calls::signaling::Message>& b)
    {
        return calls::signaling::sameMessage(a, b);
    }
};

template <>
struct calls::meta::JsonMember<calls::signaling::MessageList> {
    static void read(cereal::JSONInputArchive& ar, const char* name, calls::signaling::MessageList& messages);
    static void write(cereal::JSONOutputArchive& ar, const char* name, const calls::signaling::MessageList& messages);
};

template <>
struct calls::meta::JsonMember<calls::signaling::Nullable<calls::signaling::PeerId>> {
    static void read(cereal::JSONInputArchive& ar, const char* name,
                     calls::signaling::Nullable<calls::signaling::PeerId>& peerId);
    static void write(cereal::JSONOutputArchive& ar, const char* name,
                      const calls::signaling::Nullable<calls::signaling::PeerId>& peerId);
};

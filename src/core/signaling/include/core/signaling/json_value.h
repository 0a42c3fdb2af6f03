#pragma once

// A free-form JSON value: the body of a chat message, the data of transmit-data.

#include "core/types/json/json_fwd.h"

#include <cereal/archives/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace calls::signaling {

struct JsonValue;

using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

// The alternatives in their wire order: null, boolean, integer, other number, text, object, array.
struct JsonValue : std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, JsonObject, JsonArray> {
    using Base = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, JsonObject, JsonArray>;
    using Base::Base;
    using Base::operator=;

    JsonValue()
        : Base(nullptr)
    {
    }
    JsonValue(const char* text)
        : Base(std::string(text))
    {
    }
    JsonValue(int number)
        : Base(static_cast<std::int64_t>(number))
    {
    }

    const Base& base() const { return *this; }
};

// Same alternative with the same content; numbers compare exactly.
bool operator==(const JsonValue& a, const JsonValue& b);
inline bool operator!=(const JsonValue& a, const JsonValue& b) { return !(a == b); }

// Reads the named member (the current array element when `name` is null) into `value`: the first
// alternative whose JSON type matches. An absent member fails with "no valid variant".
void loadJsonValue(cereal::JSONInputArchive& ar, const char* name, JsonValue& value);

// Writes `value` under `name` (as an array element when `name` is null). A double that is not
// finite fails; a value left without an alternative raises std::bad_variant_access.
void saveJsonValue(cereal::JSONOutputArchive& ar, const char* name, const JsonValue& value);

// Marks the innermost open node as an array and writes the elements into it; does not close it.
void saveJsonArrayElements(cereal::JSONOutputArchive& ar, const JsonArray& elements);

} // namespace calls::signaling

template <>
struct calls::meta::JsonMember<calls::signaling::JsonValue> {
    static void read(cereal::JSONInputArchive& ar, const char* name, calls::signaling::JsonValue& value)
    {
        calls::signaling::loadJsonValue(ar, name, value);
    }
    static void write(cereal::JSONOutputArchive& ar, const char* name, const calls::signaling::JsonValue& value)
    {
        calls::signaling::saveJsonValue(ar, name, value);
    }
};

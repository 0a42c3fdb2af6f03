#pragma once

// The light half of the JSON layer: the error type, the entry points and the customisation points.
// Record headers include only this; code that reads or writes JSON includes "json.h".

#include <cereal/details/helpers.hpp>

#include "foundation/struct_cerealization_error.h"

#include <map>
#include <string>
#include <string_view>

namespace cereal {
class JSONInputArchive;
class JSONOutputArchive;
} // namespace cereal

namespace calls::meta {

// Enumerations written as upper-case texts. Specialise with
//   static constexpr std::array<const char*, N> names; // index = value, names[0] = "UNKNOWN"
// Value 0 is what any unknown text reads as, and values without a name are written as "UNKNOWN".
template <class E>
struct EnumTexts;

// A member kind with a JSON form of its own. Specialise with
//   static void read(cereal::JSONInputArchive&, const char* name, T&);   // name is null for list elements
//   static void write(cereal::JSONOutputArchive&, const char* name, const T&);
// Failures are raised as cereal::Exception, so that the required and optional member rules apply.
template <class T>
struct JsonMember;

// WebRTC field trials: trial name to group text, kept in byte order of the names.
using FieldTrialMap = std::map<std::string, std::string>;

} // namespace calls::meta

namespace calls::util {

// Reads a record from a JSON text. A text that is not a JSON object reads as {}; a missing or
// unreadable required member raises calls::StructCerealizationError.
template <class T>
T fromJSON(std::string_view text);

// Writes a record's members into a root object, compact or indented by four spaces.
template <class T>
std::string toJSON(const T& value, bool pretty = false);

} // namespace calls::util

// Keeps the heavy reader and writer of a record in one translation unit.
#define CALLS_JSON_EXTERN(Type)                                                                                                  \
    extern template Type calls::util::fromJSON<Type>(std::string_view);                                                          \
    extern template std::string calls::util::toJSON<Type>(const Type&, bool);

#define CALLS_JSON_INSTANTIATE(Type)                                                                                             \
    template Type calls::util::fromJSON<Type>(std::string_view);                                                                 \
    template std::string calls::util::toJSON<Type>(const Type&, bool);

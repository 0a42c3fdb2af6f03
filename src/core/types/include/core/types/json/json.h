#pragma once

// Reflected records to JSON and back over cereal's JSON archives.
//
// A reflected record is a plain structure adapted with BOOST_HANA_ADAPT_STRUCT; each member's JSON
// name is its C++ name. Members are written in declaration order and read in any order; unknown
// members are ignored. A member held in std::optional is optional: it is written only when set,
// and reading it leaves it empty when it is missing or unreadable. Any other member is required:
// when it is missing or unreadable the read fails with calls::StructCerealizationError, which no
// optional level around it absorbs.

// cereal's archive header must come first: it makes RapidJSON's assertions throw cereal exceptions
// instead of aborting, and every translation unit that sees RapidJSON has to agree on that.
#include <cereal/archives/json.hpp>

#include "core/types/json/json_fwd.h"

#include <boost/hana/accessors.hpp>
#include <boost/hana/adapt_struct.hpp>
#include <boost/hana/concept/struct.hpp>
#include <boost/hana/first.hpp>
#include <boost/hana/for_each.hpp>
#include <boost/hana/second.hpp>
#include <boost/hana/string.hpp>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/stream.hpp>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace calls::meta {

template <class T>
concept Record = boost::hana::Struct<T>::value;

template <class E>
concept TextEnum = std::is_enum_v<E> && requires
{
    EnumTexts<E>::names;
};

// A variant written as {NAME_TAG: name, VALUE_TAG: {...}}. The type derives from std::variant, its
// last alternative keeps a name that was read and not recognised (member `name`), and it declares
// NAME_TAG, VALUE_TAG and NAMES (one name per alternative, the last one empty).
template <class V>
concept NamedVariant = requires
{
    V::NAME_TAG;
    V::VALUE_TAG;
    V::NAMES;
    typename V::Unknown;
};

template <class T>
concept CustomMember = requires
{
    &JsonMember<T>::read;
    &JsonMember<T>::write;
};

template <class T>
struct IsOptional : std::false_type {
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
};

template <class T>
struct IsMap : std::false_type {
};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {
};

template <class T>
struct IsVector : std::false_type {
};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
};

template <TextEnum E>
const char* enumToText(E value)
{
    constexpr auto& names = EnumTexts<E>::names;
    const auto index = static_cast<std::size_t>(static_cast<std::make_unsigned_t<std::underlying_type_t<E>>>(value));
    return index < names.size() ? names[index] : names[0];
}

template <TextEnum E>
E enumFromText(std::string_view text)
{
    // Built once, on first use; thread-safe as a function-local static.
    static const auto table = [] {
        constexpr auto& names = EnumTexts<E>::names;
        std::unordered_map<std::string_view, E> map;
        for (std::size_t i = 1; i < names.size(); ++i) {
            map.emplace(names[i], static_cast<E>(i));
        }
        return map;
    }();
    const auto found = table.find(text);
    return found == table.end() ? E{} : found->second;
}

} // namespace calls::meta

namespace calls::meta::detail {

using InputArchive = cereal::JSONInputArchive;
using OutputArchive = cereal::JSONOutputArchive;

template <class>
inline constexpr bool kUnsupportedKind = false;

// cereal's own text for a member that is not in the object.
[[noreturn]] void throwNotFound(const char* name);

// Raises a cereal::Exception with `message`: a failure of the member being read or written.
[[noreturn]] void throwMemberFailure(const char* message);

enum class NodeKind { Container, Scalar };

// The stricter rules of wire protocols, for as long as one is alive on the thread: a record or list
// member whose value has another JSON kind fails instead of reading as empty, and a double that is
// not finite fails the member being written instead of being written as null.
class StrictWireScope {
public:
    StrictWireScope();
    ~StrictWireScope();
    StrictWireScope(const StrictWireScope&) = delete;
    StrictWireScope& operator=(const StrictWireScope&) = delete;

    static bool active();

private:
    bool m_previous;
};

// Whether the node just opened by openNode() is an array (otherwise an object).
bool openedArray(InputArchive& ar);

// Looks the member up (or takes the current array element when `name` is null) and opens it.
// A value that is neither an object nor an array is not opened: Scalar.
NodeKind openNode(InputArchive& ar, const char* name);

// Whether the member's value is null or a boolean; consumes it when so.
bool consumeNullOrBool(InputArchive& ar, const char* name);

void readFieldTrials(InputArchive& ar, const char* name, FieldTrialMap& out);
void writeFieldTrials(OutputArchive& ar, const char* name, const FieldTrialMap& trials);

float narrowToFloat(double value);
void writeReal(OutputArchive& ar, const char* name, double value, bool singlePrecision);

// The text the archive reads: the given one without a UTF-8 byte order mark when it is one JSON
// object, otherwise "{}" (syntax errors, other roots and overly deep nesting included). Real
// numbers that are zero are handed on as "0.0" or "-0.0", in `rewritten`.
std::string_view documentText(std::string_view text, std::string& rewritten);

// Like documentText(), but says why a text is refused instead of reading it as "{}".
std::optional<std::string_view> checkedDocumentText(std::string_view text, std::string& rewritten, std::string& error);

// Drops the layout whitespace of the archive's indented output.
void compactJson(std::string& text);

void reportNamedVariantAssertion(const std::string& message);

// The archive over a checked document text. Should the archive's own parser still refuse it, the
// archive reads an empty object instead, as for any other unreadable text.
class InputArchiveHolder {
public:
    explicit InputArchiveHolder(std::istream& stream);
    InputArchive& archive() { return *m_archive; }

private:
    std::optional<boost::iostreams::stream<boost::iostreams::array_source>> m_fallbackStream;
    std::optional<InputArchive> m_archive;
};

// Collects the written text; appends where back_insert_device inserts (GCC 12 misreads that insert).
class StringSink {
public:
    using char_type = char;
    using category = boost::iostreams::sink_tag;

    explicit StringSink(std::string& text)
        : m_text(&text)
    {
    }
    std::streamsize write(const char* data, std::streamsize size)
    {
        m_text->append(data, static_cast<std::size_t>(size));
        return size;
    }

private:
    std::string* m_text;
};

// Closes an opened node on every way out, so that a failed optional member leaves the enclosing
// object as it found it.
class NodeGuard {
public:
    explicit NodeGuard(InputArchive& ar)
        : m_ar(ar)
    {
    }
    NodeGuard(const NodeGuard&) = delete;
    NodeGuard& operator=(const NodeGuard&) = delete;
    ~NodeGuard() { m_ar.finishNode(); }

private:
    InputArchive& m_ar;
};

template <class V>
const auto& asStdVariant(const V& value)
{
    return static_cast<const typename V::Base&>(value);
}

template <class T>
void readValue(InputArchive* ar, const char* name, T& out);
template <class T>
void writeValue(OutputArchive& ar, const char* name, const T& value);

// Reads a member that must be there: every failure becomes calls::StructCerealizationError.
template <class T>
void loadRequired(InputArchive* ar, const char* name, T& out)
{
    try {
        readValue(ar, name, out);
    } catch (const StructCerealizationError&) {
        throw;
    } catch (const cereal::Exception& error) {
        throw StructCerealizationError(error.what());
    }
}

// Reads a member that may be missing: a failure of this member leaves it empty, a failure of a
// required member further down ends the whole read.
template <class T>
void loadOptional(InputArchive* ar, const char* name, std::optional<T>& out)
{
    T value{};
    try {
        readValue(ar, name, value);
    } catch (const StructCerealizationError&) {
        throw;
    } catch (const cereal::Exception&) {
        if (ar != nullptr) {
            ar->setNextName(nullptr);
        }
        out.reset();
        return;
    }
    out = std::move(value);
}

template <class T>
void saveRequired(OutputArchive& ar, const char* name, const T& value)
{
    try {
        writeValue(ar, name, value);
    } catch (const StructCerealizationError&) {
        throw;
    } catch (const cereal::Exception& error) {
        throw StructCerealizationError(error.what());
    }
}

template <class T>
void saveOptional(OutputArchive& ar, const char* name, const std::optional<T>& value)
{
    if (value) {
        saveRequired(ar, name, *value);
    }
}

// `ar` is null when the record's JSON value is not an object: it then has no members at all.
template <Record T>
void readMembers(InputArchive* ar, T& out)
{
    boost::hana::for_each(boost::hana::accessors<T>(), [&](auto&& accessor) {
        const char* name = boost::hana::to<const char*>(boost::hana::first(accessor));
        auto& member = boost::hana::second(accessor)(out);
        if constexpr (IsOptional<std::decay_t<decltype(member)>>::value) {
            loadOptional(ar, name, member);
        } else {
            loadRequired(ar, name, member);
        }
    });
}

template <Record T>
void writeMembers(OutputArchive& ar, const T& value)
{
    boost::hana::for_each(boost::hana::accessors<T>(), [&](auto&& accessor) {
        const char* name = boost::hana::to<const char*>(boost::hana::first(accessor));
        const auto& member = boost::hana::second(accessor)(value);
        if constexpr (IsOptional<std::decay_t<decltype(member)>>::value) {
            saveOptional(ar, name, member);
        } else {
            saveRequired(ar, name, member);
        }
    });
}

template <NamedVariant V>
const auto& namedVariantLookup()
{
    // Names to the action that makes the variant hold a default value of that alternative; the
    // unknown alternative has no name here.
    using Action = void (*)(V&);
    static const auto table = []<std::size_t... I>(std::index_sequence<I...>)
    {
        return std::map<std::string_view, Action>{{V::NAMES[I], [](V& variant) { variant.template emplace<I>(); }}...};
    }
    (std::make_index_sequence<std::variant_size_v<typename V::Base> - 1>{});
    return table;
}

template <NamedVariant V>
void readNamedVariant(InputArchive* ar, V& out)
{
    constexpr std::size_t unknownIndex = std::variant_size_v<typename V::Base> - 1;
    std::string name;
    loadRequired(ar, V::NAME_TAG, name);
    const auto& lookup = namedVariantLookup<V>();
    const auto found = lookup.find(name);
    if (found == lookup.end()) {
        out.template emplace<unknownIndex>(typename V::Unknown{std::move(name)});
        return;
    }
    found->second(out);
    if (out.index() == unknownIndex) {
        reportNamedVariantAssertion(std::string{"Trying to parse 'Unknown' for named variant (NAME_TAG "} + V::NAME_TAG +
                                    ", VALUE_TAG " + V::VALUE_TAG + ")");
        return;
    }
    std::visit(
        [&](auto& alternative) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(alternative)>, typename V::Unknown>) {
                loadRequired(ar, V::VALUE_TAG, alternative);
            }
        },
        static_cast<typename V::Base&>(out));
}

template <NamedVariant V>
void writeNamedVariant(OutputArchive& ar, const V& value)
{
    if (value.valueless_by_exception()) {
        return;
    }
    saveRequired(ar, V::NAME_TAG, std::string{V::NAMES[value.index()]});
    std::visit(
        [&](const auto& alternative) {
            if constexpr (std::is_same_v<std::decay_t<decltype(alternative)>, typename V::Unknown>) {
                reportNamedVariantAssertion(std::string{"Trying to serialize 'Unknown' (name "} + alternative.name +
                                            ") for named variant (NAME_TAG " + V::NAME_TAG + ", VALUE_TAG " + V::VALUE_TAG + ")");
            } else {
                saveRequired(ar, V::VALUE_TAG, alternative);
            }
        },
        asStdVariant(value));
}

template <class T>
void readBody(InputArchive* ar, T& out)
{
    if constexpr (NamedVariant<T>) {
        readNamedVariant(ar, out);
    } else {
        readMembers(ar, out);
    }
}

template <class T>
void writeBody(OutputArchive& ar, const T& value)
{
    if constexpr (NamedVariant<T>) {
        writeNamedVariant(ar, value);
    } else {
        writeMembers(ar, value);
    }
}

template <class T>
void readObject(InputArchive& ar, const char* name, T& out)
{
    if (openNode(ar, name) == NodeKind::Scalar) {
        if (StrictWireScope::active()) {
            throwMemberFailure("JSON Parsing error - not an object");
        }
        // Read as an object without members.
        readBody(nullptr, out);
        if (name == nullptr) {
            // An array element that is not an object cannot be stepped over.
            throwMemberFailure("JSON Parsing error - list element is not an object");
        }
        return;
    }
    {
        NodeGuard guard(ar);
        if (!StrictWireScope::active() || ar.getNodeName() != nullptr || !openedArray(ar)) {
            readBody(&ar, out);
            return;
        }
    }
    throwMemberFailure("JSON Parsing error - not an object");
}

template <class E, class A>
void readList(InputArchive& ar, const char* name, std::vector<E, A>& out)
{
    if (openNode(ar, name) == NodeKind::Scalar) {
        if (StrictWireScope::active() || !consumeNullOrBool(ar, name)) {
            throwMemberFailure("JSON Parsing error - not a list");
        }
        out.clear();
        return;
    }
    NodeGuard guard(ar);
    cereal::size_type size = 0;
    ar.loadSize(size); // an object is not a list: RapidJSON's assertion fails the member
    std::vector<E, A> items(static_cast<std::size_t>(size));
    for (auto& item : items) {
        readValue(&ar, nullptr, item);
    }
    out = std::move(items);
}

template <class K>
K mapKey(const char* name)
{
    if constexpr (TextEnum<K>) {
        return enumFromText<K>(name);
    } else {
        static_assert(std::is_same_v<K, std::string>, "map keys are texts or text enumerations");
        return K{name};
    }
}

template <class K, class V, class C, class A>
void readMap(InputArchive& ar, const char* name, std::map<K, V, C, A>& out)
{
    if (openNode(ar, name) == NodeKind::Scalar) {
        throwMemberFailure("JSON Parsing error - not a map");
    }
    {
        NodeGuard guard(ar);
        if (ar.getNodeName() != nullptr || !openedArray(ar)) {
            std::map<K, V, C, A> items;
            while (const char* key = ar.getNodeName()) {
                V value{};
                K mapped = mapKey<K>(key);
                readValue(&ar, nullptr, value);                     // the member at the current position
                items.emplace(std::move(mapped), std::move(value)); // the first of two equal keys wins
            }
            out = std::move(items);
            return;
        }
    }
    throwMemberFailure("JSON Parsing error - not a map");
}

template <class K>
std::string mapKeyText(const K& key)
{
    if constexpr (TextEnum<K>) {
        // A value past the last enumerator has no name at all.
        constexpr auto& names = EnumTexts<K>::names;
        const auto index = static_cast<std::size_t>(static_cast<std::make_unsigned_t<std::underlying_type_t<K>>>(key));
        return index < names.size() ? names[index] : "";
    } else {
        return key;
    }
}

template <class T>
void readValue(InputArchive* source, const char* name, T& out)
{
    if (source == nullptr) {
        throwNotFound(name);
    }
    InputArchive& ar = *source;
    if constexpr (CustomMember<T>) {
        JsonMember<T>::read(ar, name, out);
    } else if constexpr (std::is_same_v<T, float>) {
        double value = 0;
        ar.setNextName(name);
        ar.loadValue(value);
        out = narrowToFloat(value);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        ar.setNextName(name);
        ar.loadValue(out);
    } else if constexpr (TextEnum<T>) {
        std::string text;
        ar.setNextName(name);
        ar.loadValue(text);
        out = enumFromText<T>(text);
    } else if constexpr (std::is_same_v<T, FieldTrialMap>) {
        readFieldTrials(ar, name, out);
    } else if constexpr (IsMap<T>::value) {
        readMap(ar, name, out);
    } else if constexpr (IsVector<T>::value) {
        readList(ar, name, out);
    } else if constexpr (Record<T> || NamedVariant<T>) {
        readObject(ar, name, out);
    } else {
        static_assert(kUnsupportedKind<T>, "no JSON reading for this member kind");
    }
}

template <class T>
void writeValue(OutputArchive& ar, const char* name, const T& value)
{
    if constexpr (CustomMember<T>) {
        JsonMember<T>::write(ar, name, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        ar.setNextName(name);
        ar.writeName();
        ar.saveValue(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        writeReal(ar, name, static_cast<double>(value), std::is_same_v<T, float>);
    } else if constexpr (std::is_integral_v<T>) {
        ar.setNextName(name);
        ar.writeName();
        if constexpr (std::is_signed_v<T> && sizeof(T) <= sizeof(int)) {
            ar.saveValue(static_cast<int>(value));
        } else if constexpr (sizeof(T) <= sizeof(unsigned)) {
            ar.saveValue(static_cast<unsigned>(value));
        } else if constexpr (std::is_signed_v<T>) {
            ar.saveValue(static_cast<std::int64_t>(value));
        } else {
            ar.saveValue(static_cast<std::uint64_t>(value));
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        ar.setNextName(name);
        ar.writeName();
        ar.saveValue(value);
    } else if constexpr (TextEnum<T>) {
        ar.setNextName(name);
        ar.writeName();
        ar.saveValue(enumToText(value));
    } else if constexpr (std::is_same_v<T, FieldTrialMap>) {
        writeFieldTrials(ar, name, value);
    } else if constexpr (IsMap<T>::value) {
        ar.setNextName(name);
        ar.startNode();
        for (const auto& [key, item] : value) {
            const std::string keyText = mapKeyText(key);
            writeValue(ar, keyText.c_str(), item);
        }
        ar.finishNode();
    } else if constexpr (IsVector<T>::value) {
        ar.setNextName(name);
        ar.startNode();
        ar.makeArray();
        for (const auto& item : value) {
            writeValue(ar, nullptr, item);
        }
        ar.finishNode();
    } else if constexpr (Record<T> || NamedVariant<T>) {
        ar.setNextName(name);
        ar.startNode();
        writeBody(ar, value);
        ar.finishNode();
    } else {
        static_assert(kUnsupportedKind<T>, "no JSON writing for this member kind");
    }
}

} // namespace calls::meta::detail

namespace calls::util {

// The load and save operations of a reflected record (or named variant) whose object is the
// archive's current node.
template <class T>
void load(cereal::JSONInputArchive& ar, T& value)
{
    meta::detail::readBody(&ar, value);
}

template <class T>
void save(cereal::JSONOutputArchive& ar, const T& value)
{
    meta::detail::writeBody(ar, value);
}

// One member by name, with the required or the optional member rule.
template <class T>
void loadRequired(cereal::JSONInputArchive& ar, const char* name, T& value)
{
    meta::detail::loadRequired(&ar, name, value);
}

template <class T>
void loadOptional(cereal::JSONInputArchive& ar, const char* name, std::optional<T>& value)
{
    meta::detail::loadOptional(&ar, name, value);
}

template <class T>
void saveRequired(cereal::JSONOutputArchive& ar, const char* name, const T& value)
{
    meta::detail::saveRequired(ar, name, value);
}

template <class T>
void saveOptional(cereal::JSONOutputArchive& ar, const char* name, const std::optional<T>& value)
{
    meta::detail::saveOptional(ar, name, value);
}

// Reads or writes a named variant inside its already opened object.
template <meta::NamedVariant V>
void doSerialize(cereal::JSONInputArchive& ar, V& value)
{
    meta::detail::readNamedVariant(&ar, value);
}

template <meta::NamedVariant V>
void doSerialize(cereal::JSONOutputArchive& ar, const V& value)
{
    meta::detail::writeNamedVariant(ar, value);
}

template <class T>
T fromJSON(std::string_view text)
{
    std::string rewritten;
    const std::string_view document = meta::detail::documentText(text, rewritten);
    boost::iostreams::stream<boost::iostreams::array_source> stream(document.data(), document.size());
    meta::detail::InputArchiveHolder holder(stream);
    T value{};
    meta::detail::readBody(&holder.archive(), value);
    return value;
}

std::string documentToText(const rapidjson::Document& document);

template <class T>
T fromJSON(rapidjson::Document&& document)
{
    const rapidjson::Document owned = std::move(document);
    return fromJSON<T>(documentToText(owned));
}

template <class T>
std::string toJSON(const T& value, bool pretty)
{
    std::string text;
    {
        boost::iostreams::stream<meta::detail::StringSink> stream(text);
        {
            cereal::JSONOutputArchive ar(
                stream, pretty ? cereal::JSONOutputArchive::Options::Default() : cereal::JSONOutputArchive::Options::NoIndent());
            meta::detail::writeBody(ar, value);
        } // the archive closes the root object when one was opened
        stream.flush();
    }
    if (!pretty) {
        meta::detail::compactJson(text);
    }
    return text;
}

} // namespace calls::util

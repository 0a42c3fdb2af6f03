#include "core/signaling/json_value.h"

#include "core/types/json/json.h"

namespace calls::signaling {

namespace {

using meta::detail::NodeGuard;
using meta::detail::NodeKind;

// Each probe names the member again: a failed read leaves the position on it but clears the name.
template <class T>
bool tryLoad(cereal::JSONInputArchive& ar, const char* name, T& out)
{
    ar.setNextName(name);
    try {
        ar.loadValue(out);
        return true;
    } catch (const cereal::RapidJSONException&) {
        return false;
    }
}

void loadContainer(cereal::JSONInputArchive& ar, JsonValue& value)
{
    NodeGuard guard(ar);
    if (ar.getNodeName() != nullptr || !meta::detail::openedArray(ar)) {
        JsonObject object;
        while (const char* key = ar.getNodeName()) {
            std::string name = key;
            JsonValue member;
            loadJsonValue(ar, nullptr, member);
            object.emplace(std::move(name), std::move(member)); // the first of two equal names wins
        }
        value = std::move(object);
        return;
    }
    cereal::size_type size = 0;
    ar.loadSize(size);
    JsonArray array(static_cast<std::size_t>(size));
    for (auto& element : array) {
        loadJsonValue(ar, nullptr, element);
    }
    value = std::move(array);
}

} // namespace

bool operator==(const JsonValue& a, const JsonValue& b)
{
    // std::variant's own comparison, recursing through this operator for nested values.
    return a.base() == b.base();
}

void loadJsonValue(cereal::JSONInputArchive& ar, const char* name, JsonValue& value)
{
    if (name != nullptr) {
        // A missing member has no alternative at all.
        ar.setNextName(name);
        try {
            std::nullptr_t null = nullptr;
            ar.loadValue(null);
            value = nullptr;
            return;
        } catch (const cereal::RapidJSONException&) {
        } catch (const cereal::Exception&) {
            ar.setNextName(nullptr);
            throw cereal::Exception("JSON Parsing failed - no valid variant");
        }
    } else {
        std::nullptr_t null = nullptr;
        if (tryLoad(ar, name, null)) {
            value = nullptr;
            return;
        }
    }
    if (bool flag = false; tryLoad(ar, name, flag)) {
        value = flag;
        return;
    }
    if (std::int64_t integer = 0; tryLoad(ar, name, integer)) {
        value = integer;
        return;
    }
    if (double number = 0; tryLoad(ar, name, number)) {
        value = number;
        return;
    }
    if (std::string text; tryLoad(ar, name, text)) {
        value = std::move(text);
        return;
    }
    if (meta::detail::openNode(ar, name) == NodeKind::Container) {
        loadContainer(ar, value);
        return;
    }
    throw cereal::Exception("JSON Parsing failed - no valid variant");
}

void saveJsonArrayElements(cereal::JSONOutputArchive& ar, const JsonArray& elements)
{
    ar.makeArray();
    for (const auto& element : elements) {
        saveJsonValue(ar, nullptr, element);
    }
}

void saveJsonValue(cereal::JSONOutputArchive& ar, const char* name, const JsonValue& value)
{
    if (value.valueless_by_exception()) {
        throw std::bad_variant_access();
    }
    std::visit(
        [&](const auto& alternative) {
            using T = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                ar.setNextName(name);
                ar.writeName();
                ar.saveValue(nullptr);
            } else if constexpr (std::is_same_v<T, JsonObject>) {
                ar.setNextName(name);
                ar.startNode();
                for (const auto& [key, member] : alternative) {
                    saveJsonValue(ar, key.c_str(), member);
                }
                ar.finishNode();
            } else if constexpr (std::is_same_v<T, JsonArray>) {
                ar.setNextName(name);
                ar.startNode();
                saveJsonArrayElements(ar, alternative);
                ar.finishNode();
            } else {
                meta::detail::writeValue(ar, name, alternative);
            }
        },
        value.base());
}

} // namespace calls::signaling

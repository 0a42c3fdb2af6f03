#include "core/api/rest_forms.h"
#include "core/api/stats_records.h"

#include "foundation/url.h"

#include <array>

namespace calls::api::dozova {

namespace {

constexpr std::array<std::string_view, 9> kHangupReasonNames{"UNKNOWN", "BUSY",     "CANCELLED", "FAILED", "HUNGUP",
                                                             "MISSED",  "REJECTED", "REMOVED",   "TIMEOUT"};

} // namespace

std::string_view toFormText(HangupIncomingReason reason)
{
    const auto index = static_cast<std::size_t>(reason);
    return index < kHangupReasonNames.size() ? kHangupReasonNames[index] : std::string_view{};
}

std::string encodeForm(const FormFields& fields) { return std_utils::URL::buildQuery(fields); }

} // namespace calls::api::dozova

namespace calls::meta {

using detail::InputArchive;
using detail::NodeGuard;
using detail::NodeKind;
using detail::OutputArchive;

void JsonMember<api::dozova::TextMap>::read(InputArchive& ar, const char* name, api::dozova::TextMap& out)
{
    if (detail::openNode(ar, name) == NodeKind::Scalar) {
        detail::throwMemberFailure("JSON Parsing error - not a map");
    }
    NodeGuard guard(ar);
    // Only an object with members has a name at its first position.
    if (ar.getNodeName() == nullptr) {
        detail::throwMemberFailure("JSON Parsing error - not a map");
    }
    api::dozova::TextMap entries;
    while (const char* key = ar.getNodeName()) {
        std::string entryName = key;
        std::string text;
        ar.loadValue(text);                                     // a value that is not a text fails the whole map
        entries.emplace(std::move(entryName), std::move(text)); // the first of two equal names wins
    }
    out = std::move(entries);
}

void JsonMember<api::dozova::TextMap>::write(OutputArchive& ar, const char* name, const api::dozova::TextMap& value)
{
    ar.setNextName(name);
    ar.startNode();
    for (const auto& [key, text] : value) {
        ar.setNextName(key.c_str());
        ar.writeName();
        ar.saveValue(text);
    }
    ar.finishNode();
}

void JsonMember<api::dozova::HangupIncomingReason>::read(InputArchive& ar, const char* name,
                                                         api::dozova::HangupIncomingReason& out)
{
    int number = 0;
    ar.setNextName(name);
    ar.loadValue(number);
    out = static_cast<api::dozova::HangupIncomingReason>(static_cast<std::uint8_t>(number));
}

void JsonMember<api::dozova::HangupIncomingReason>::write(OutputArchive& ar, const char* name,
                                                          api::dozova::HangupIncomingReason value)
{
    ar.setNextName(name);
    ar.writeName();
    ar.saveValue(static_cast<unsigned>(value));
}

void JsonMember<api::dozova::EventValue>::read(InputArchive& ar, const char* name, api::dozova::EventValue& out)
{
    // Integers within 32 bits first, so that a written value reads back as the same alternative.
    try {
        std::int32_t number = 0;
        ar.setNextName(name);
        ar.loadValue(number);
        out = number;
        return;
    } catch (const cereal::RapidJSONException&) {
    }
    double number = 0;
    ar.setNextName(name);
    ar.loadValue(number); // not a number: the optional member stays empty
    out = number;
}

void JsonMember<api::dozova::EventValue>::write(OutputArchive& ar, const char* name, const api::dozova::EventValue& value)
{
    if (const auto* integer = std::get_if<std::int32_t>(&value)) {
        ar.setNextName(name);
        ar.writeName();
        ar.saveValue(static_cast<int>(*integer));
        return;
    }
    // NaN and infinities have no JSON form: written as null, read back as no value.
    detail::writeReal(ar, name, std::get<double>(value), false);
}

namespace {

void writePeriodicalMembers(OutputArchive& ar, const api::dozova::ClientStatsPeriodical& value)
{
    detail::writeMembers(ar, static_cast<const api::dozova::ClientStatsNet&>(value));
    detail::writeMembers(ar, static_cast<const api::dozova::ClientStatsPeriodicalStats&>(value));
}

} // namespace

void JsonMember<api::dozova::ClientStatsPeriodical>::read(InputArchive& ar, const char* name,
                                                          api::dozova::ClientStatsPeriodical& out)
{
    if (detail::openNode(ar, name) == NodeKind::Scalar) {
        detail::throwMemberFailure("JSON Parsing error - not an object");
    }
    NodeGuard guard(ar);
    detail::readMembers(&ar, static_cast<api::dozova::ClientStatsNet&>(out));
    detail::readMembers(&ar, static_cast<api::dozova::ClientStatsPeriodicalStats&>(out));
}

void JsonMember<api::dozova::ClientStatsPeriodical>::write(OutputArchive& ar, const char* name,
                                                           const api::dozova::ClientStatsPeriodical& value)
{
    ar.setNextName(name);
    ar.startNode();
    writePeriodicalMembers(ar, value);
    ar.finishNode();
}

void JsonMember<api::dozova::ClientStatsDataItem>::read(InputArchive&, const char*, api::dozova::ClientStatsDataItem&)
{
    detail::throwMemberFailure("JSON Parsing error - a plain statistics item names no kind");
}

void JsonMember<api::dozova::ClientStatsDataItem>::write(OutputArchive& ar, const char* name,
                                                         const api::dozova::ClientStatsDataItem& value)
{
    if (value.valueless_by_exception()) {
        throw std::bad_variant_access();
    }
    ar.setNextName(name);
    ar.startNode();
    std::visit(
        [&](const auto& alternative) {
            if constexpr (std::is_same_v<std::decay_t<decltype(alternative)>, api::dozova::ClientStatsPeriodical>) {
                writePeriodicalMembers(ar, alternative);
            } else {
                detail::writeMembers(ar, alternative);
            }
        },
        value);
    ar.finishNode();
}

void JsonMember<api::dozova::RawExternalLogCustom>::read(InputArchive& ar, const char* name,
                                                         api::dozova::RawExternalLogCustom& out)
{
    api::dozova::TextMap map;
    try {
        JsonMember<api::dozova::TextMap>::read(ar, name, map);
    } catch (const cereal::Exception&) {
        throw StructCerealizationError("JSON Parsing failed - no valid variant");
    }
    out = std::move(map);
}

void JsonMember<api::dozova::RawExternalLogCustom>::write(OutputArchive& ar, const char* name,
                                                          const api::dozova::RawExternalLogCustom& value)
{
    JsonMember<api::dozova::TextMap>::write(ar, name, std::get<api::dozova::TextMap>(value));
}

} // namespace calls::meta

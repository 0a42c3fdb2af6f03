#pragma once

// JSON text and form fields of the REST records. Include in the sources that encode records: it
// brings the whole JSON layer with it.

#include "core/api/rest_records.h"
#include "core/types/json/json.h"

#include <boost/hana/accessors.hpp>
#include <boost/hana/for_each.hpp>

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace calls::api::dozova {

// The record's members as one JSON object; compact without pretty, else indented by four spaces.
template <class T>
std::string toJsonString(const T& record, bool pretty)
{
    return calls::util::toJSON(record, pretty);
}

// The fields of a form, URL-encoded in list order: "a=b+c&d=%26".
std::string encodeForm(const FormFields& fields);

namespace detail {

template <class T>
std::string joinForForm(const std::vector<T>& items)
{
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) {
            joined += ',';
        }
        if constexpr (std::is_same_v<T, std::string>) {
            joined += items[i];
        } else {
            joined += fmt::format("{}", items[i]);
        }
    }
    return joined;
}

template <class T>
void appendFormValue(FormFields& fields, const char* name, const T& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        fields.emplace_back(name, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        fields.emplace_back(name, value ? "true" : "false");
    } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
        // Always sent, so the server tells "not chosen" apart from "no".
        fields.emplace_back(name, value ? (*value ? "true" : "false") : "null");
    } else if constexpr (meta::IsOptional<T>::value) {
        if (value) {
            appendFormValue(fields, name, *value);
        }
    } else if constexpr (std::is_integral_v<T>) {
        fields.emplace_back(name, fmt::format("{}", static_cast<std::int64_t>(value)));
    } else if constexpr (meta::IsVector<T>::value) {
        fields.emplace_back(name, joinForForm(value));
    } else if constexpr (std::is_same_v<T, HangupIncomingReason>) {
        fields.emplace_back(name, std::string(toFormText(value)));
    } else {
        // A nested record travels as its compact JSON text.
        fields.emplace_back(name, toJsonString(value, false));
    }
}

} // namespace detail

// Appends the record's fields in member order.
template <meta::Record T>
void appendFormFields(const T& record, FormFields& fields)
{
    boost::hana::for_each(boost::hana::accessors<T>(), [&](auto&& accessor) {
        const char* name = boost::hana::to<const char*>(boost::hana::first(accessor));
        detail::appendFormValue(fields, name, boost::hana::second(accessor)(record));
    });
}

template <meta::Record T>
FormFields toFormFields(const T& record)
{
    FormFields fields;
    appendFormFields(record, fields);
    return fields;
}

} // namespace calls::api::dozova

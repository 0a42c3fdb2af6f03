#pragma once

#include "core/types/json/json_fwd.h"

#include <string>
#include <string_view>

// cereal's message for a member that is not in its object.
inline std::string notFound(const std::string& name) { return "JSON Parsing failed - provided NVP (" + name + ") not found"; }

// The message of the calls::StructCerealizationError that reading `text` raises, or "no failure".
template <class T>
std::string failureOf(std::string_view text)
{
    try {
        calls::util::fromJSON<T>(text);
    } catch (const calls::StructCerealizationError& error) {
        return error.what();
    }
    return "no failure";
}

#pragma once

#include <string>
#include <string_view>

namespace calls::api {

// The text with the values of credentials (application and session keys, auth and anonymous
// tokens, conversation tokens, TURN credentials) replaced by "[filtered out]", both in form fields
// (name=value) and in JSON members ("name":"value").
std::string redactCredentials(std::string_view text);

} // namespace calls::api

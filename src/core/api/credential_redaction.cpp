#include "credential_redaction.h"

#include <re2/re2.h>

namespace calls::api {

std::string redactCredentials(std::string_view text)
{
    // The name must stand alone ("token", not "tokens"); the value runs to the next separator.
    static const re2::RE2 pattern(
        R"re((^|[^A-Za-z0-9_])(application_key|session_key|auth_token|authToken|anonymToken|token|credential)(=|"\s*:\s*")(?:\\.|[^&"\\\s])*)re");
    std::string redacted(text);
    re2::RE2::GlobalReplace(&redacted, pattern, R"(\1\2\3[filtered out])");
    return redacted;
}

} // namespace calls::api

#pragma once

// Turning an answer of the calls REST API into a result record or an exception. Answers are outside
// input: every malformed one ends in an exception, never in a partial record.

#include "core/api/rest_records.h"

#include <string>
#include <string_view>

namespace calls::api::dozova {

// What the decoding looks at of an HTTP response.
struct RestAnswer {
    unsigned status = 0;
    std::string reason; // as received; may be empty
    std::string body;
};

// 200 to 208 and 226: the 2xx codes HTTP knows.
bool isSuccessStatus(unsigned status);

// "HTTP {status} {reason}", the standard phrase standing in for a missing reason.
std::string statusErrorText(unsigned status, std::string_view reason);

// Status check, JSON parse, API error check, then the record read. Throws std::runtime_error
// "HTTP {} {}" for an error status or an API error body, the parser's std::invalid_argument for a
// body that is not JSON (an empty one included), and cereal::Exception for an unreadable API error
// body or result.
template <class R>
R decodeJsonResponse(const RestAnswer& answer);

// The top-level object of a JSON answer as name to text (the settings answer).
TextMap decodeTextMapResponse(const RestAnswer& answer);

// For answers that carry no data: an error status or an API error body fails; an empty body or any
// other JSON is accepted.
void checkEmptyResponse(const RestAnswer& answer);

} // namespace calls::api::dozova

#pragma once

// Reads the server's error code back out of the text of a failed REST exchange: "HTTP", the code,
// a one-word error name, " : " and a detail ("HTTP 300 NOT_FOUND : not.found.webrtc.conversation").

#include <cstdint>
#include <string>

namespace calls {

struct ParsedHttpError {
    std::int32_t code = 0; // 0 when the text does not have the form
    std::string message;   // the detail after " : "
};

class HttpErrorParser {
public:
    // Never throws; its own troubles go to the log as warnings.
    static ParsedHttpError parse(const std::string& text);
};

} // namespace calls

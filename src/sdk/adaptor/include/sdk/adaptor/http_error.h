#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace rurud_calls_sdk::impl::utils {

struct HttpError {
    int status = 0;
    // A number when the detail is one, else the trimmed text.
    std::variant<int, QString> detail;
};

// Reads "HTTP <status> <reason>: <detail>"; empty for a text of another form.
std::optional<HttpError> parseHttpError(const QString& text);

} // namespace rurud_calls_sdk::impl::utils

#include "sdk/adaptor/http_error.h"

#include <QStringList>

namespace rurud_calls_sdk::impl::utils {

std::optional<HttpError> parseHttpError(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const QStringList words = parts[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 3 || words[0] != QLatin1String("HTTP")) {
        return std::nullopt;
    }
    bool statusOk = false;
    const int status = words[1].toInt(&statusOk, 10);
    if (!statusOk) {
        return std::nullopt;
    }
    const QString detail = parts[1].trimmed();
    bool detailIsNumber = false;
    const int number = detail.toInt(&detailIsNumber, 10);
    if (detailIsNumber) {
        return HttpError{status, number};
    }
    return HttpError{status, detail};
}

} // namespace rurud_calls_sdk::impl::utils

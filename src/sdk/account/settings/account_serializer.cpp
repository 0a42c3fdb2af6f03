#include <QJsonValue>
#include <QLocale>

#include "foundation/assert.h"
#include "foundation/json_utils.h"
#include "sdk/account/account_settings.h"

namespace Settings::AccountSerializer {

namespace {

// Whole numbers keep every digit; anything else gets the shortest text that reads back the same.
QString numberText(const QJsonValue& value)
{
    const qint64 asInteger = value.toInteger(0);
    if (asInteger == value.toInteger(1)) {
        return QString::number(asInteger);
    }
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
}

} // namespace

QJsonObject serializeAccountKey(const account::AccountKey& key)
{
    return QJsonObject{{QStringLiteral("internalId"), key.getInternalId()}};
}

account::AccountKey deserializeAccountKey(const QJsonObject& json)
{
    if (auto text = JsonUtils::optionalString(json, "internalId")) {
        return account::AccountKey(std::move(*text));
    }
    return {};
}

QJsonObject serializeAuthParams(const Settings::AuthParams& params)
{
    return QJsonObject{
        {QStringLiteral("userId"), params.userId},
        {QStringLiteral("customName"), params.customName},
        {QStringLiteral("type"), static_cast<qint64>(params.type)},
    };
}

std::optional<Settings::AuthParams> deserializeAuthParams(const QJsonObject& json)
{
    Settings::AuthParams params;
    const QJsonValue userId = json.value(QStringLiteral("userId"));
    if (userId.isString()) {
        params.userId = userId.toString();
    } else if (userId.isDouble()) {
        params.userId = numberText(userId);
    } else {
        CALLS_ASSERT(false);
        return std::nullopt;
    }
    if (auto token = JsonUtils::optionalString(json, "accessToken")) {
        params.accessToken = std::move(*token);
        params.useKeychain = false;
    } else {
        params.useKeychain = true;
    }
    params.customName = JsonUtils::optionalString(json, "customName").value_or(QString());
    params.type = JsonUtils::optionalInt(json, "type").value_or(0);
    return params;
}

} // namespace Settings::AccountSerializer

#include "foundation/json_utils.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <cmath>
#include <limits>

namespace JsonUtils {
namespace {

// The member when it has the JSON type `type`, converted; nothing otherwise.
template <typename Convert>
auto readAs(const QJsonObject& object, const char* name, qsizetype length, QJsonValue::Type type, Convert convert)
    -> std::optional<decltype(convert(QJsonValue()))>
{
    const auto value = object.value(QString::fromUtf8(name, length));
    if (value.type() != type) {
        return std::nullopt;
    }
    return convert(value);
}

} // namespace

std::optional<int> optionalInt(const QJsonObject& object, const char* name, qsizetype length)
{
    return readAs(object, name, length, QJsonValue::Double, [](const QJsonValue& value) { return value.toInt(0); });
}

std::optional<std::int64_t> optionalInt64(const QJsonObject& object, const char* name, qsizetype length)
{
    const auto value = object.value(QString::fromUtf8(name, length));
    return value.isUndefined() ? std::nullopt : int64FromValue(value);
}

std::optional<bool> optionalBool(const QJsonObject& object, const char* name, qsizetype length)
{
    return readAs(object, name, length, QJsonValue::Bool, [](const QJsonValue& value) { return value.toBool(); });
}

std::optional<double> optionalDouble(const QJsonObject& object, const char* name, qsizetype length)
{
    return readAs(object, name, length, QJsonValue::Double, [](const QJsonValue& value) { return value.toDouble(); });
}

std::optional<QString> optionalString(const QJsonObject& object, const char* name, qsizetype length)
{
    return readAs(object, name, length, QJsonValue::String, [](const QJsonValue& value) { return value.toString(); });
}

std::optional<QJsonArray> optionalArray(const QJsonObject& object, const char* name, qsizetype length)
{
    return readAs(object, name, length, QJsonValue::Array, [](const QJsonValue& value) { return value.toArray(); });
}

std::optional<QJsonObject> optionalObject(const QJsonObject& object, const char* name, qsizetype length)
{
    return readAs(object, name, length, QJsonValue::Object, [](const QJsonValue& value) { return value.toObject(); });
}

std::optional<std::int64_t> int64FromValue(const QJsonValue& value)
{
    if (value.isString()) {
        return value.toString().toLongLong(nullptr, 10);
    }
    if (value.isDouble()) {
        // Saturate: converting a double outside the 64-bit range is undefined.
        const double floored = std::floor(value.toDouble());
        constexpr double kMax = 9223372036854775808.0; // 2^63
        if (floored >= kMax) {
            return std::numeric_limits<std::int64_t>::max();
        }
        if (floored < -kMax) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return static_cast<std::int64_t>(floored);
    }
    return std::nullopt;
}

QJsonObject readJsonFile(const QString& path, std::function<bool(const QJsonObject&)> validator)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const auto object = QJsonDocument::fromJson(file.readAll()).object();
    if (validator(object) && file.error() == QFileDevice::NoError) {
        return object;
    }
    file.close();
    file.remove();
    return {};
}

bool writeJsonFile(const QJsonObject& object, const QString& path, std::function<void(const QJsonObject&)> beforeWrite,
                   std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (permissions && !file.setPermissions(*permissions)) {
        return false;
    }
    if (beforeWrite) {
        beforeWrite(object);
    }
    const auto bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        return false;
    }
    return file.commit();
}

} // namespace JsonUtils

#pragma once

#include <QFileDevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// Optional readers of Qt JSON objects: a missing member or one of another JSON type gives an empty
// optional, so callers apply their own defaults. `name` is UTF-8; a negative length means it ends
// at its terminator.
namespace JsonUtils {

std::optional<int> optionalInt(const QJsonObject& object, const char* name, qsizetype length = -1);
std::optional<std::int64_t> optionalInt64(const QJsonObject& object, const char* name, qsizetype length = -1);
std::optional<bool> optionalBool(const QJsonObject& object, const char* name, qsizetype length = -1);
std::optional<double> optionalDouble(const QJsonObject& object, const char* name, qsizetype length = -1);
std::optional<QString> optionalString(const QJsonObject& object, const char* name, qsizetype length = -1);
std::optional<QJsonArray> optionalArray(const QJsonObject& object, const char* name, qsizetype length = -1);
std::optional<QJsonObject> optionalObject(const QJsonObject& object, const char* name, qsizetype length = -1);

// A string reads as a base-10 integer (0 when it is not one), a number is rounded down; any other
// type gives nothing.
std::optional<std::int64_t> int64FromValue(const QJsonValue& value);

// The file's JSON object, or an empty object. A file that does not pass `validator`, or whose
// reading fails, is removed so that the next start begins afresh.
QJsonObject readJsonFile(
    const QString& path, std::function<bool(const QJsonObject&)> validator = [](const QJsonObject&) { return true; });

// Writes the object atomically: either the new file replaces the old one or the old one stays.
bool writeJsonFile(const QJsonObject& object, const QString& path, std::function<void(const QJsonObject&)> beforeWrite = {},
                   std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace JsonUtils

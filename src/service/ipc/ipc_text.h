#pragma once

#include <QString>

#include <optional>
#include <string>

// Texts cross the messenger link as UTF-8; the service holds them as QString. Invalid UTF-8 is
// decoded with replacement characters, never refused.
namespace IpcText {

inline QString fromLink(const std::string& value) { return QString::fromStdString(value); }

inline std::optional<QString> fromLink(const std::optional<std::string>& value)
{
    return value ? std::optional<QString>(fromLink(*value)) : std::nullopt;
}

inline std::string toLink(const QString& value) { return value.toStdString(); }

inline std::optional<std::string> toLink(const std::optional<QString>& value)
{
    return value ? std::optional<std::string>(toLink(*value)) : std::nullopt;
}

} // namespace IpcText

#pragma once

#include <QJsonArray>
#include <QString>

#include <vector>

#include "sdk/account/toggle_value.h"

namespace account {

// [{"enabled": bool, "name": wire text, "value": text or "" when disabled}] in ascending name order.
QJsonArray togglesToJson(const TogglesMap& map);
// Elements without a bool "enabled" or a string "name", and unknown names, are skipped; a later
// element overwrites an earlier one of the same name.
TogglesMap togglesFromJson(const QJsonArray& array);

// The file holds {"toggles": the JSON form}. Failures are logged, never thrown.
void saveTogglesToFile(const TogglesMap& map, const QString& path);
// An empty map for a missing, unreadable or malformed file.
TogglesMap loadTogglesFromFile(const QString& path);

// Unknown names are skipped; a disabled record keeps no text.
TogglesMap togglesFromServer(const std::vector<ServerToggleRecord>& records);

} // namespace account

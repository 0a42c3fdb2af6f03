#pragma once

#include <QSettings>
#include <QString>

#include <string>
#include <string_view>

namespace account {

// The account layer's entity id, of which the settings code needs only the text form.
struct EntityId {
  std::string text;
};

}  // namespace account

namespace Settings {

// "debug/enableExtendedCaptureFormats" of the local settings file as it was at the first call in
// the process; later changes are seen after a restart only. Callable from any thread.
bool isExtendedCaptureFormatsEnabled();

}  // namespace Settings

namespace deprecated::Utils {

namespace Cache {
// The account's cache folder: "<cacheFolder>/cache_<id>", no other separator, no path cleaning.
QString userDirectoryPath(const QString& cacheFolder, std::string_view idText);
QString userDirectoryPath(const QString& cacheFolder, const account::EntityId& id);
}  // namespace Cache

// Removes every key of the current group; with no group open, every key of the file.
void clearCurrentGroup(QSettings& settings);

}  // namespace deprecated::Utils

#pragma once

#include <QSettings>
#include <QString>

#include <string_view>

namespace Settings {

// "debug/enableExtendedCaptureFormats" of the local settings file as it was at the first call in
// the process; later changes are seen after a restart only. Callable from any thread.
bool isExtendedCaptureFormatsEnabled();

} // namespace Settings

namespace deprecated::Utils {

namespace Cache {
// The account's cache folder: "<cacheFolder>/cache_<id>", no other separator, no path cleaning.
// The account layer adds the overload that takes its entity id.
QString userDirectoryPath(const QString& cacheFolder, std::string_view idText);
} // namespace Cache

// Removes every key of the current group; with no group open, every key of the file.
void clearCurrentGroup(QSettings& settings);

} // namespace deprecated::Utils

#pragma once

#include <QStringView>

#include <string>
#include <vector>

// Values of the outside configuration library that the settings code reads: the application name
// (which names the local settings file and the authorisation file), the avatars cache folder and
// the language switches.
namespace Config {

namespace Ui {
// The application name, the organization name of the local settings as well; a constant text that
// is valid before main() runs.
const char* appName();
} // namespace Ui

namespace Cache {
QStringView avatarsCacheDirectory();
} // namespace Cache

// Whether languages that are not released yet are offered. Off unless the start-up turns it on.
bool isUnreleasedLanguagesEnabled();
void setUnreleasedLanguagesEnabled(bool enabled);

// Two-letter system language codes for which the interface falls back to Russian rather than
// English when the language itself is not offered.
std::vector<std::string> getLocaleReplacesWithRu();

} // namespace Config

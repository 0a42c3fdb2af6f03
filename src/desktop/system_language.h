#pragma once

#include <QString>

namespace Utilities {

// The language part of a locale name as the system language reports it: its first two
// characters, or the whole name when it is shorter.
QString languageOfLocaleName(const QString& localeName);

} // namespace Utilities

#pragma once

#include <QObject>

// The colour theme, kept in the settings file by name.
namespace Colors {
Q_NAMESPACE

enum class Theme { LIGHT = 0, DARK = 1 };
Q_ENUM_NS(Theme)

} // namespace Colors

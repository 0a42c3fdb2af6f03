#pragma once

#include <QObject>

// Enumerations kept in the local settings file by enumerator name; the namespace meta-object lets
// the file's texts be turned back into values.
namespace Settings {
Q_NAMESPACE

enum class Antialiasing { GRAYSCALE = 0, AUTO = 1, LCD = 2 };
Q_ENUM_NS(Antialiasing)

enum class PixelFormat { RGB = 0, BGR = 1, AUTO = 2 };
Q_ENUM_NS(PixelFormat)

enum class AutoUpdate { BYTOGGLE = 0, ON = 1, OFF = 2 };
Q_ENUM_NS(AutoUpdate)

enum class PictureInPictureSizeType { MEDIUM = 0, SMALL = 1, LARGE = 2 };
Q_ENUM_NS(PictureInPictureSizeType)

enum class PictureInPictureLocationType { TOP_RIGHT = 0, TOP_LEFT = 1, BOTTOM_RIGHT = 2, BOTTOM_LEFT = 3 };
Q_ENUM_NS(PictureInPictureLocationType)

enum class RpcSecurityMode { AUTO = 0, SSL = 1, PLAINTEXT = 2 };
Q_ENUM_NS(RpcSecurityMode)

} // namespace Settings

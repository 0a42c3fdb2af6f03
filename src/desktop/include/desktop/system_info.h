#pragma once

#include <string>

#include "platform/export.h"

// What the desktop tells about the machine. Every result is UTF-8; nothing is cached, so a change
// of host name, locale or time zone shows at the next call. None of these fails or throws.
namespace Utilities {

// Stable identifier of the machine: the decimal hash of Platform::getDeviceId().
RUDIV_EXPORT std::string getDeviceId();
// Display name of the operating system, e.g. the distribution's name and version.
RUDIV_EXPORT std::string getOsName();
// The system time zone identifier (an IANA zone name).
RUDIV_EXPORT std::string getTimezone();
// The first two characters of the system locale name ("en" for en_US, "C" for C).
RUDIV_EXPORT std::string getSystemLanguage();

namespace Platform {
// The raw identifier: the machine's node name followed by a word derived from the processor.
RUDIV_EXPORT std::string getDeviceId();
} // namespace Platform

} // namespace Utilities

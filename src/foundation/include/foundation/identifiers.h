#pragma once

#include <string>

// Random identifiers drawn from the system's random source, safe to call from any thread.
namespace Utilities {

// A random (version 4, variant 1) UUID in lower-case hexadecimal, 8-4-4-4-12.
std::string generateUuid();
// A random unsigned 64-bit value in lower-case base 36, without leading zeros (1 to 13 characters).
std::string generateBase36();

} // namespace Utilities

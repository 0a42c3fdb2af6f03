#pragma once

#include <filesystem>
#include <string_view>

namespace Calls::Native {

// Where the calls service program lies: APPDIR/NAME/bin/NAME, APPDIR being the directory of the
// running host executable. Both throw when no Qt application object exists.
std::filesystem::path callsSDKPath(std::string_view name);
// The same resolved to its canonical form; empty (and logged) when it cannot be resolved.
std::filesystem::path callsBinaryPath(std::string_view name);
// APPDIR/NAME/bin/NAME for a given application directory.
std::filesystem::path programPathIn(std::u16string_view applicationDirectory, std::string_view name);

} // namespace Calls::Native

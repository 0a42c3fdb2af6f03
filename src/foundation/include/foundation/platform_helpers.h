#pragma once

#include <string>
#include <string_view>

namespace Utilities {

namespace AppEnvironment {
// True when ACCESSIBILITY is exactly "AUTOTEST"; read anew at every call.
bool isAutotestLaunched();
} // namespace AppEnvironment

// The host name, or an empty text (and an error record) when the system cannot tell it.
std::string getHostName();

bool IsUpdatesEnabled();
int getMaxMsaaSamples();
void activateWindow(void* window);
bool checkCurrentUser(const std::wstring& domain, const std::wstring& user);
std::wstring utf8ToWide(std::string_view text);
std::string wideToUTF8(std::wstring_view text);
std::string getMsiProductCode();
void clearKeychain();

} // namespace Utilities

#pragma once

#include <string>

// Values of the messenger build that the outside configuration library answers; here the
// defaults a desktop build ships with. None is empty.
namespace Config {

// The product's name as users see it; the crash reporter sends it as the device name.
std::string getClientFriendlyName();
// The maker's name; the crash reporter sends it as the vendor name.
std::string getCompanyFriendlyName();
// Whether error records also become error reports of the crash reporter.
bool sendErrorLogsToCrashServer();

} // namespace Config

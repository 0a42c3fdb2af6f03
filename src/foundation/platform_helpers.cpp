#include "foundation/platform_helpers.h"

#include "platform/logger.h"

#include <QProcessEnvironment>

#include <fmt/format.h>

#include <unistd.h>

#include <array>
#include <cstring>

namespace Utilities {

bool AppEnvironment::isAutotestLaunched()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("ACCESSIBILITY"), QString()) ==
        QLatin1String("AUTOTEST");
}

std::string getHostName()
{
    std::array<char, 64> buffer{};
    const int result = ::gethostname(buffer.data(), buffer.size());
    if (result != 0) {
        if (Logger::needWriteSeverity(Logger::Severity::Error)) {
            Logger::writeMessage(Logger::Severity::Error, "Utilities",
                                 fmt::format("Could not get host name, error code: {}", result),
                                 "orvane_components/utils/utilities/src/platform/platform_linux", 23, "getHostName");
        }
        return {};
    }
    // A name of exactly 64 bytes may come without a terminating zero.
    return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
}

bool IsUpdatesEnabled() { return false; }

int getMaxMsaaSamples() { return 8; }

void activateWindow(void*) {}

bool checkCurrentUser(const std::wstring&, const std::wstring&) { return false; }

std::wstring utf8ToWide(std::string_view) { return {}; }

std::string wideToUTF8(std::wstring_view) { return {}; }

std::string getMsiProductCode() { return {}; }

void clearKeychain() {}

} // namespace Utilities

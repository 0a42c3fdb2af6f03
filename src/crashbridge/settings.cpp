#include "crash_reporter.h"

namespace CrashReports::Pellix {

HardcodeSettingsProvider::HardcodeSettingsProvider(DataFolder databasePath, VersionName versionName,
                                                   ProductVersionNumber versionNumber, DeviceName deviceName,
                                                   VendorName vendorName, OsName osName, AppKey appKey,
                                                   CrashHandlingStatus handlingStatus, std::uint64_t maxLogSize,
                                                   std::uint64_t errorMessageMaxSize)
    : m_databasePath(std::move(databasePath))
    , m_versionName(std::move(versionName))
    , m_versionNumber(versionNumber)
    , m_deviceName(std::move(deviceName))
    , m_vendorName(std::move(vendorName))
    , m_osName(std::move(osName))
    , m_appKey(std::move(appKey))
    , m_handlingStatus(handlingStatus)
    , m_maxLogSize(maxLogSize)
    , m_errorMessageMaxSize(errorMessageMaxSize)
{
}

} // namespace CrashReports::Pellix

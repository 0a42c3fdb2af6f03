#include "crash_reporter.h"

#include "pellix/pellix.h"

namespace CrashReports::Pellix {

int reportTypeCode(::Logger::Severity severity)
{
    switch (static_cast<int>(severity)) {
    case 3:
        return 1;
    case 4:
        return 0;
    default:
        return -1;
    }
}

void PellixAdapter::enableLogging() const { pellix_enable_logging_to_console(); }

void PellixAdapter::init(const AppKey& appKey, const DataFolder& databasePath) const
{
    pellix_init(appKey.get().c_str(), databasePath.c_str());
}

void PellixAdapter::setPlatformInfo(const VersionName& versionName, const ProductVersionNumber& versionNumber,
                                    const DeviceName& deviceName, const VendorName& vendorName, const OsName& osName) const
{
    pellix_set_platform_info(versionName.c_str(), versionNumber.value, deviceName.c_str(), vendorName.c_str(), osName.c_str());
}

void PellixAdapter::installCrashHandler() const { pellix_install_crash_handler(); }

void PellixAdapter::uploadCrashes() const { pellix_upload_async(); }

void PellixAdapter::hadrfixCrashclient() const { pellix_hardfix_crashclient(); }

void PellixAdapter::log(const std::string& text) const { pellix_log(text.c_str()); }

void PellixAdapter::logError(::Logger::Severity severity, const std::string& text) const
{
    pellix_report_error_from_here(reportTypeCode(severity), text.c_str(), 0);
}

bool PellixAdapter::supportsArbitraryDump() const { return pellix_supports_arbitrary_dump(); }

void PellixAdapter::setUserId(const std::string& userId) const { pellix_set_userid(userId.c_str()); }

void PellixAdapter::reportNonfatalFromHere() const { pellix_report_nonfatal_from_here(); }

} // namespace CrashReports::Pellix

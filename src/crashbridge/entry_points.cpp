#include "crash_reporter.h"

#include "desktop/system_info.h"
#include "platform/build_config.h"
#include "platform/logger.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace CrashReports {

namespace {

struct EmptyDeleter {
    void operator()(ICrashReporter*) const noexcept {}
};

std::shared_ptr<ICrashReporter> build(ParamsList params)
{
    using namespace Pellix;
    DeviceName deviceName(std::u8string(reinterpret_cast<const char8_t*>(Config::getClientFriendlyName().c_str())));
    VendorName vendorName(std::u8string(reinterpret_cast<const char8_t*>(Config::getCompanyFriendlyName().c_str())));
    OsName osName(Utilities::getOsName());
    DataFolder databasePath(params.databasePath.string());

    auto settings = std::make_shared<HardcodeSettingsProvider>(
        std::move(databasePath), std::move(params.productVersionName), params.productVersionNumber, std::move(deviceName),
        std::move(vendorName), std::move(osName), std::move(params.appKey), CrashHandlingStatus::Enabled, 1000, 32);
    auto filesystem = std::make_shared<Utilities::Filesystem::FsAccessor>();
    auto adapter = std::make_shared<PellixAdapter>();
    auto lastLog = std::make_shared<LastLogReader>(LastLogReader::Params{::Logger::getLogsPath(), 4000}, filesystem);
    auto initializer = std::make_unique<PellixInitializer>(adapter, settings, lastLog);
    // Never deleted: the reporter must outlive every exit handler that may still log.
    auto* reporter = new CrashReporter(adapter, std::move(initializer), settings, filesystem);
    ::Logger::attachServerLogger(reporter->getLogger());
    return std::shared_ptr<ICrashReporter>(reporter, EmptyDeleter{});
}

std::shared_ptr<ICrashReporter> instance(std::optional<ParamsList> params)
{
    static std::mutex mutex;
    static std::shared_ptr<ICrashReporter> ins;
    std::lock_guard lock(mutex);
    if (!ins && params)
        ins = build(std::move(*params));
    return ins;
}

} // namespace

std::shared_ptr<ICrashReporter> instantiateCrashReporter(ParamsList params) { return instance(std::move(params)); }

void sendNonFatalEventFromHere()
{
    if (auto reporter = instance(std::nullopt))
        reporter->sendNonFatalEventFromHere();
}

} // namespace CrashReports

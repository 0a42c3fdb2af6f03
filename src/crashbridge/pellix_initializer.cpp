#include "crash_reporter.h"

#include "platform/logger.h"

#include <algorithm>

namespace CrashReports::Pellix {

namespace {

constexpr const char* kSourceFile = "crashbridge/pellix_initializer.cpp";

void check(bool valid, const char* text)
{
    if (!valid)
        throw Utilities::CheckException(text);
}

} // namespace

PellixInitializer::PellixInitializer(std::shared_ptr<IPellixAdapter> adapter, std::shared_ptr<ISettingsProvider> settings,
                                     std::shared_ptr<ILastLogReader> lastLogReader)
    : m_adapter(notNull(std::move(adapter)))
    , m_settings(notNull(std::move(settings)))
    , m_lastLogReader(notNull(std::move(lastLogReader)))
{
}

bool PellixInitializer::init() const
{
    const auto& appKey = m_settings->getAppKey();
    const auto& databasePath = m_settings->getDatabasePath();
    const auto& versionName = m_settings->getProductVersionName();
    const auto versionNumber = m_settings->getProductVersionNumber();
    const auto& deviceName = m_settings->getDeviceName();
    const auto& vendorName = m_settings->getVendorName();
    const auto& osName = m_settings->getOsName();

    const auto& key = appKey.get();
    check(!key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x30 && c <= 0x7A; }),
          "Pellix: application key is empty");
    check(!databasePath.get().empty(), "Pellix: database path is empty");
    check(!versionName.get().empty(), "Pellix: product version name is empty");
    check(!deviceName.get().empty(), "Pellix: device name is empty");
    check(!vendorName.get().empty(), "Pellix: vendor name is empty");
    check(!osName.get().empty(), "Pellix: OS name is empty");

    try {
        m_adapter->init(appKey, databasePath);
        m_adapter->setPlatformInfo(versionName, versionNumber, deviceName, vendorName, osName);
        m_adapter->installCrashHandler();
        m_adapter->uploadCrashes();
        return true;
    } catch (...) {
        if (::Logger::needWriteSeverity(::Logger::Severity::Error)) {
            ::Logger::writeMessage(::Logger::Severity::Error, "PellixInitializer", Utilities::GetCurrentExceptionInfo(),
                                   kSourceFile, __LINE__, "init");
        }
        return false;
    }
}

} // namespace CrashReports::Pellix

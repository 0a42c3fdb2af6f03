#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crashbridge/crash_reports.h"
#include "foundation/filesystem.h"
#include "foundation/not_nullable_ptr.h"

namespace CrashReports::Pellix {

struct DeviceNameToken {};
struct VendorNameToken {};
struct OsNameToken {};

using DataFolder = StringParam<PathToken>;
using VersionName = StringParam<ProductVersionNameToken>;
using DeviceName = StringParam<DeviceNameToken, std::u8string>;
using VendorName = StringParam<VendorNameToken, std::u8string>;
using OsName = StringParam<OsNameToken>;

// The pointer, or Utilities::CheckException naming its type when it is null.
template <class P>
P notNull(P pointer)
{
    return Utilities::NotNullablePtr<P>(std::move(pointer)).release();
}

enum class InitializationStatus : int { NotInitialized = 0, Initialized = 1 };

class ISettingsProvider {
public:
    virtual ~ISettingsProvider() = default;
    virtual const DataFolder& getDatabasePath() const = 0;
    virtual const VersionName& getProductVersionName() const = 0;
    virtual ProductVersionNumber getProductVersionNumber() const = 0;
    virtual const DeviceName& getDeviceName() const = 0;
    virtual const VendorName& getVendorName() const = 0;
    virtual const OsName& getOsName() const = 0;
    virtual const AppKey& getAppKey() const = 0;
    virtual CrashHandlingStatus getHandlingStatus() const = 0;
    virtual std::uint64_t getCurrentSessionMaxLogSize() const = 0;
    virtual std::uint64_t getErrorMessageMaxSize() const = 0;
};

class HardcodeSettingsProvider final : public ISettingsProvider {
public:
    HardcodeSettingsProvider(DataFolder databasePath, VersionName versionName, ProductVersionNumber versionNumber,
                             DeviceName deviceName, VendorName vendorName, OsName osName, AppKey appKey,
                             CrashHandlingStatus handlingStatus, std::uint64_t maxLogSize, std::uint64_t errorMessageMaxSize);

    const DataFolder& getDatabasePath() const override { return m_databasePath; }
    const VersionName& getProductVersionName() const override { return m_versionName; }
    ProductVersionNumber getProductVersionNumber() const override { return m_versionNumber; }
    const DeviceName& getDeviceName() const override { return m_deviceName; }
    const VendorName& getVendorName() const override { return m_vendorName; }
    const OsName& getOsName() const override { return m_osName; }
    const AppKey& getAppKey() const override { return m_appKey; }
    CrashHandlingStatus getHandlingStatus() const override { return m_handlingStatus; }
    std::uint64_t getCurrentSessionMaxLogSize() const override { return m_maxLogSize; }
    std::uint64_t getErrorMessageMaxSize() const override { return m_errorMessageMaxSize; }

private:
    DataFolder m_databasePath;
    VersionName m_versionName;
    ProductVersionNumber m_versionNumber;
    DeviceName m_deviceName;
    VendorName m_vendorName;
    OsName m_osName;
    AppKey m_appKey;
    CrashHandlingStatus m_handlingStatus;
    std::uint64_t m_maxLogSize;
    std::uint64_t m_errorMessageMaxSize;
};

// One call of the reporting SDK's C interface per method, so that a substitute can stand in.
class IPellixAdapter {
public:
    virtual ~IPellixAdapter() = default;
    virtual void enableLogging() const = 0;
    virtual void init(const AppKey& appKey, const DataFolder& databasePath) const = 0;
    virtual void setPlatformInfo(const VersionName& versionName, const ProductVersionNumber& versionNumber,
                                 const DeviceName& deviceName, const VendorName& vendorName, const OsName& osName) const = 0;
    virtual void installCrashHandler() const = 0;
    virtual void uploadCrashes() const = 0;
    virtual void hadrfixCrashclient() const = 0;
    virtual void log(const std::string& text) const = 0;
    virtual void logError(::Logger::Severity severity, const std::string& text) const = 0;
    virtual bool supportsArbitraryDump() const = 0;
    virtual void setUserId(const std::string& userId) const = 0;
    virtual void reportNonfatalFromHere() const = 0;
};

// The SDK's report kind for a record's severity: error records become non-fatal reports, fatal
// ones crash-type reports, anything else an unknown kind, which the SDK files as non-fatal.
int reportTypeCode(::Logger::Severity severity);

class PellixAdapter final : public IPellixAdapter {
public:
    void enableLogging() const override;
    void init(const AppKey& appKey, const DataFolder& databasePath) const override;
    void setPlatformInfo(const VersionName& versionName, const ProductVersionNumber& versionNumber, const DeviceName& deviceName,
                         const VendorName& vendorName, const OsName& osName) const override;
    void installCrashHandler() const override;
    void uploadCrashes() const override;
    void hadrfixCrashclient() const override;
    void log(const std::string& text) const override;
    void logError(::Logger::Severity severity, const std::string& text) const override;
    bool supportsArbitraryDump() const override;
    void setUserId(const std::string& userId) const override;
    void reportNonfatalFromHere() const override;
};

class ILastLogReader {
public:
    virtual ~ILastLogReader() = default;
    virtual Utilities::Filesystem::Bytes get() const = 0;
};

// The tail of the newest entry of the messenger's log folder.
class LastLogReader final : public ILastLogReader {
public:
    struct Params {
        std::filesystem::path logsPath;
        std::uint64_t tailSize = 0;
    };
    LastLogReader(Params params, std::shared_ptr<Utilities::Filesystem::IFsAccessor> filesystem);
    Utilities::Filesystem::Bytes get() const override;

private:
    Params m_params;
    std::shared_ptr<Utilities::Filesystem::IFsAccessor> m_filesystem;
};

class IPellixInitializer {
public:
    virtual ~IPellixInitializer() = default;
    virtual bool init() const = 0;
};

class PellixInitializer final : public IPellixInitializer {
public:
    PellixInitializer(std::shared_ptr<IPellixAdapter> adapter, std::shared_ptr<ISettingsProvider> settings,
                      std::shared_ptr<ILastLogReader> lastLogReader);
    // Throws Utilities::CheckException for a refused setting; false when an SDK call failed.
    bool init() const override;

private:
    std::shared_ptr<IPellixAdapter> m_adapter;
    std::shared_ptr<ISettingsProvider> m_settings;
    // Held for the set-up's use; not read while setting up, where a FIFO or an unreadable folder
    // would turn reporting off.
    std::shared_ptr<ILastLogReader> m_lastLogReader;
};

// The server logger handed to the messenger's logging.
class Logger final : public ILogger {
public:
    Logger(std::shared_ptr<IPellixAdapter> adapter, InitializationStatus status, std::uint64_t byteBudget,
           std::uint64_t errorTextLimit);

    void logUserId(const std::string& userId) override;
    void logErrorToServer(::Logger::Severity severity, const std::string& message) override;
    void attachMessage(const std::string& message) override;

    // The text of an error report: at most `limit` bytes, cut where no UTF-8 sequence continues.
    static std::string cutOnCharacterBoundary(const std::string& message, std::uint64_t limit);

private:
    std::shared_ptr<IPellixAdapter> m_adapter;
    InitializationStatus m_status;
    std::atomic<std::uint64_t> m_attachedBytes{0};
    std::uint64_t m_byteBudget;
    std::uint64_t m_errorTextLimit;
};

class CrashReporter final : public ICrashReporter {
public:
    CrashReporter(std::shared_ptr<IPellixAdapter> adapter, std::unique_ptr<IPellixInitializer> initializer,
                  std::shared_ptr<ISettingsProvider> settings, std::shared_ptr<Utilities::Filesystem::IFsAccessor> filesystem);

    std::shared_ptr<ILogger> getLogger() override;
    void sendNonFatalEventFromHere() override;
    InitializationStatus status() const { return m_status; }

private:
    void start();

    std::shared_ptr<IPellixAdapter> m_adapter;
    std::unique_ptr<IPellixInitializer> m_initializer;
    std::shared_ptr<ISettingsProvider> m_settings;
    std::shared_ptr<Utilities::Filesystem::IFsAccessor> m_filesystem;
    InitializationStatus m_status = InitializationStatus::NotInitialized;
};

} // namespace CrashReports::Pellix

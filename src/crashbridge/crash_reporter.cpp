#include "crash_reporter.h"

#include "platform/logger.h"

namespace CrashReports::Pellix {

namespace {

constexpr const char* kSourceFile = "crashbridge/crash_reporter.cpp";
constexpr const char* kPtraceScope = "/proc/sys/kernel/yama/ptrace_scope";

void log(::Logger::Severity severity, const std::string& text, int line)
{
    if (::Logger::needWriteSeverity(severity))
        ::Logger::writeMessage(severity, "CrashReporter", text, kSourceFile, line, "CrashReporter");
}

} // namespace

CrashReporter::CrashReporter(std::shared_ptr<IPellixAdapter> adapter, std::unique_ptr<IPellixInitializer> initializer,
                             std::shared_ptr<ISettingsProvider> settings,
                             std::shared_ptr<Utilities::Filesystem::IFsAccessor> filesystem)
    : m_adapter(notNull(std::move(adapter)))
    , m_initializer(notNull(std::move(initializer)))
    , m_settings(notNull(std::move(settings)))
    , m_filesystem(notNull(std::move(filesystem)))
{
    start();
}

void CrashReporter::start()
{
    m_status = InitializationStatus::NotInitialized;
    try {
        if (m_settings->getHandlingStatus() == CrashHandlingStatus::Disabled) {
            log(::Logger::Severity::Info, "Handling of crashes is disabled, crashes will be ignored", __LINE__);
            return;
        }
        if (!m_filesystem->exists(kPtraceScope)) {
            log(::Logger::Severity::Error,
                "ptrace_scope file is not exists, syscall ptrace may not allowed, which cause to Pellix not work", __LINE__);
        } else {
            const auto scope = m_filesystem->readFile(kPtraceScope);
            if (!scope.empty() && scope.front() != '0' && scope.front() != '1') {
                log(::Logger::Severity::Error, "syscall ptrace is restricted on this computer, Pellix will not work", __LINE__);
                return;
            }
        }
        m_status = m_initializer->init() ? InitializationStatus::Initialized : InitializationStatus::NotInitialized;
    } catch (...) {
        log(::Logger::Severity::Error, Utilities::GetCurrentExceptionInfo(), __LINE__);
    }
}

std::shared_ptr<ILogger> CrashReporter::getLogger()
{
    return std::make_shared<Logger>(m_adapter, m_status, m_settings->getCurrentSessionMaxLogSize(),
                                    m_settings->getErrorMessageMaxSize());
}

void CrashReporter::sendNonFatalEventFromHere()
{
    if (m_adapter->supportsArbitraryDump()) {
        m_adapter->reportNonfatalFromHere();
        m_adapter->uploadCrashes();
    }
}

} // namespace CrashReports::Pellix

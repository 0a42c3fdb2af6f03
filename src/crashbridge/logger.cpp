#include "crash_reporter.h"

#include "platform/build_config.h"
#include "platform/logger.h"

#include <fmt/format.h>

#include <algorithm>

namespace CrashReports::Pellix {

namespace {

constexpr const char* kSourceFile = "crashbridge/logger.cpp";

void warn(const char* function, const char* text, int line)
{
    if (::Logger::needWriteSeverity(::Logger::Severity::Warning))
        ::Logger::writeMessage(::Logger::Severity::Warning, "CrashReporter", text, kSourceFile, line, function);
}

} // namespace

Logger::Logger(std::shared_ptr<IPellixAdapter> adapter, InitializationStatus status, std::uint64_t byteBudget,
               std::uint64_t errorTextLimit)
    : m_adapter(notNull(std::move(adapter)))
    , m_status(status)
    , m_byteBudget(byteBudget)
    , m_errorTextLimit(errorTextLimit)
{
}

void Logger::attachMessage(const std::string& message)
{
    if (m_status == InitializationStatus::NotInitialized) {
        warn("attachMessage", "Do not attach message to pellix session, pellix was not initialized", __LINE__);
        return;
    }
    // The logging library may call from several threads: the budget is taken before the text goes.
    auto attached = m_attachedBytes.load();
    do {
        if (message.size() > m_byteBudget || attached > m_byteBudget - message.size()) {
            warn("attachMessage", "Do not attach message to pellix session, too many messages", __LINE__);
            return;
        }
    } while (!m_attachedBytes.compare_exchange_weak(attached, attached + message.size()));
    m_adapter->log(message);
}

void Logger::logErrorToServer(::Logger::Severity severity, const std::string& message)
{
    if (!Config::sendErrorLogsToCrashServer())
        return;
    if (m_status == InitializationStatus::NotInitialized) {
        warn("logErrorToServer", "Do not log message to pellix from current call stack, pellix was not initialized", __LINE__);
        return;
    }
    attachMessage(message);
    if (!m_adapter->supportsArbitraryDump()) {
        warn("logErrorToServer", "Do not log message to pellix from current call stack, is not supported", __LINE__);
        return;
    }
    m_adapter->logError(severity, cutOnCharacterBoundary(message, m_errorTextLimit));
}

void Logger::logUserId(const std::string& userId)
{
    if (m_status == InitializationStatus::NotInitialized) {
        warn("logUserId", "Do not set user id, pellix was not initialized", __LINE__);
        return;
    }
    attachMessage(fmt::format("Logged with id: {}", userId));
    m_adapter->setUserId(userId);
}

std::string Logger::cutOnCharacterBoundary(const std::string& message, std::uint64_t limit)
{
    if (message.size() <= limit)
        return message;
    // A cut inside a UTF-8 sequence would make the report's text invalid and the SDK refuse it.
    auto end = static_cast<std::size_t>(limit);
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80)
        --end;
    return message.substr(0, end);
}

LastLogReader::LastLogReader(Params params, std::shared_ptr<Utilities::Filesystem::IFsAccessor> filesystem)
    : m_params(std::move(params))
    , m_filesystem(notNull(std::move(filesystem)))
{
}

Utilities::Filesystem::Bytes LastLogReader::get() const
{
    const auto entries = m_filesystem->getDirContent(m_params.logsPath);
    if (entries.empty())
        return {};
    const Utilities::Filesystem::Path* newest = nullptr;
    std::filesystem::file_time_type newestTime;
    for (const auto& entry : entries) {
        const auto time = m_filesystem->getFileTimestamp(entry);
        if (!newest || time > newestTime) {
            newest = &entry;
            newestTime = time;
        }
    }
    return m_filesystem->readFileEnd(*newest, m_params.tailSize);
}

} // namespace CrashReports::Pellix

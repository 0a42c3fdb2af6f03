#include "log.h"

#include <grpc/grpc.h>
#include <grpc/support/log.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace calls::sdk {
namespace {

std::atomic<int> g_level{static_cast<int>(LogLevel::Info)};

std::mutex g_writerMutex;
std::shared_ptr<const std::function<void(LogLevel, const std::string&)>> g_writer;

spdlog::level::level_enum toSpdlog(LogLevel level)
{
    switch (level) {
    case LogLevel::Critical:
        return spdlog::level::critical;
    case LogLevel::Warning:
        return spdlog::level::warn;
    case LogLevel::Info:
        return spdlog::level::info;
    case LogLevel::Debug:
        return spdlog::level::debug;
    case LogLevel::Trace:
        break;
    }
    return spdlog::level::trace;
}

void grpcLogFunction(gpr_log_func_args* args)
{
    // gRPC reports refused handshakes and similar at error level; for the link they are warnings.
    const LogLevel level = args->severity == GPR_LOG_SEVERITY_ERROR ? LogLevel::Warning
        : args->severity == GPR_LOG_SEVERITY_INFO                   ? LogLevel::Debug
                                                                    : LogLevel::Trace;
    detail::log(level, "gRPC::log(): {}", args->message ? args->message : "");
}

} // namespace

void setLogLevel(LogLevel level) { g_level.store(static_cast<int>(level)); }

void setLogWriter(std::function<void(LogLevel, const std::string&)> writer)
{
    auto shared = writer ? std::make_shared<const std::function<void(LogLevel, const std::string&)>>(std::move(writer)) : nullptr;
    const std::lock_guard lock(g_writerMutex);
    g_writer = std::move(shared);
}

namespace detail {

bool logEnabled(LogLevel level) { return static_cast<int>(level) <= g_level.load(); }

void writeLog(LogLevel level, const std::string& message)
{
    std::shared_ptr<const std::function<void(LogLevel, const std::string&)>> writer;
    {
        const std::lock_guard lock(g_writerMutex);
        writer = g_writer;
    }
    if (writer) {
        (*writer)(level, message);
        return;
    }
    spdlog::log(toSpdlog(level), "{}", message);
}

void initGrpc()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gpr_set_log_function(&grpcLogFunction);
        grpc_init();
    });
}

} // namespace detail
} // namespace calls::sdk

#include "platform/logger.h"

#include "platform/logger_records.h"
#include "log_folder_sink.h"
#include "utf16.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace Logger {
namespace {

constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%t] [%l] %v (%g:%# %!)";

spdlog::level::level_enum toLevel(Severity severity)
{
    switch (static_cast<int>(severity)) {
    case 0:
        return spdlog::level::trace;
    case 1:
        return spdlog::level::info;
    case 2:
        return spdlog::level::warn;
    case 3:
        return spdlog::level::err;
    default:
        return static_cast<int>(severity) < 0 ? spdlog::level::trace : spdlog::level::critical;
    }
}

std::unique_ptr<spdlog::formatter> makeFormatter() { return std::make_unique<spdlog::pattern_formatter>(kPattern); }

class State {
public:
    State()
        : m_outputs(std::make_shared<spdlog::sinks::dist_sink_mt>())
    {
        m_output = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        m_output->set_formatter(makeFormatter());
        m_outputs->add_sink(m_output);
        m_logger = std::make_shared<spdlog::logger>("components", m_outputs);
        m_logger->set_level(spdlog::level::trace);
        // Records are read from the files after a crash, so none may wait in a buffer.
        m_logger->flush_on(spdlog::level::trace);
        m_logger->set_error_handler([](const std::string& error) { std::fprintf(stderr, "logger: %s\n", error.c_str()); });
    }

    bool needWrite(Severity severity) const noexcept
    {
        return static_cast<int>(severity) >= m_minSeverity.load(std::memory_order_relaxed);
    }

    void setMinSeverity(Severity severity) { m_minSeverity.store(static_cast<int>(severity), std::memory_order_relaxed); }
    Severity minSeverity() const { return static_cast<Severity>(m_minSeverity.load(std::memory_order_relaxed)); }

    void init(const Config& config)
    {
        try {
            auto output = std::make_shared<LogFolderSink>(config.folder, config.maxFileSize, config.maxTotalSize);
            output->set_formatter(makeFormatter());
            {
                std::lock_guard lock(m_configMutex);
                m_outputs->add_sink(output);
                m_outputs->remove_sink(m_output);
                m_output = output;
                m_folder = config.folder;
            }
            setMinSeverity(config.minSeverity);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "logger: cannot log to %s: %s\n", config.folder.c_str(), error.what());
        }
    }

    std::filesystem::path folder() const
    {
        std::lock_guard lock(m_configMutex);
        return m_folder;
    }

    void write(Severity severity, std::string_view category, std::string_view message, const char* file, int line,
               const char* function) noexcept
    {
        if (!needWrite(severity))
            return;
        try {
            m_logger->log(spdlog::source_loc{file ? file : "", line, function ? function : ""}, toLevel(severity), "[{}] {}",
                          category, message);
            if (m_listenerCount.load(std::memory_order_acquire) > 0) {
                notify(Record{severity, std::string(category), std::string(message), file ? file : "", line,
                              function ? function : ""});
            }
            if (static_cast<int>(severity) >= static_cast<int>(Severity::Error)) {
                withServerLogger([&](IServerLogger& server) { server.logErrorToServer(severity, std::string(message)); });
            }
        } catch (...) {
            // Logging must never take its caller down.
        }
    }

    void attachServerLogger(std::shared_ptr<IServerLogger> logger) { std::atomic_store(&m_serverLogger, std::move(logger)); }

    // Runs `use` with the attached server logger unless this thread is already inside it.
    template <class Use>
    void withServerLogger(Use&& use) noexcept
    {
        thread_local bool inside = false;
        if (inside) {
            return;
        }
        const std::shared_ptr<IServerLogger> server = std::atomic_load(&m_serverLogger);
        if (!server) {
            return;
        }
        inside = true;
        try {
            use(*server);
        } catch (...) {
        }
        inside = false;
    }

    std::uint64_t addListener(RecordListener listener)
    {
        std::unique_lock lock(m_listenersMutex);
        const auto id = ++m_lastListenerId;
        m_listeners.emplace_back(id, std::move(listener));
        m_listenerCount.store(m_listeners.size(), std::memory_order_release);
        return id;
    }

    void removeListener(std::uint64_t id)
    {
        std::unique_lock lock(m_listenersMutex);
        std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
        m_listenerCount.store(m_listeners.size(), std::memory_order_release);
    }

private:
    void notify(const Record& record)
    {
        std::shared_lock lock(m_listenersMutex);
        for (const auto& [id, listener] : m_listeners) {
            try {
                listener(record);
            } catch (...) {
            }
        }
    }

    std::shared_ptr<spdlog::sinks::dist_sink_mt> m_outputs;
    std::shared_ptr<spdlog::logger> m_logger;
    std::atomic<int> m_minSeverity{static_cast<int>(Severity::Info)};

    mutable std::mutex m_configMutex;
    spdlog::sink_ptr m_output;
    std::filesystem::path m_folder;

    std::shared_mutex m_listenersMutex;
    std::vector<std::pair<std::uint64_t, RecordListener>> m_listeners;
    std::uint64_t m_lastListenerId = 0;
    std::atomic<std::size_t> m_listenerCount{0};
    std::shared_ptr<IServerLogger> m_serverLogger;
};

State& state()
{
    // Never destroyed: components log from their destructors during static destruction.
    static State* instance = new State;
    return *instance;
}

} // namespace

void init(const Config& config) { state().init(config); }

bool needWriteSeverity(Severity severity) noexcept { return state().needWrite(severity); }

void writeMessage(Severity severity, std::string_view category, std::string_view message, const char* file, int line,
                  const char* function) noexcept
{
    state().write(severity, category, message, file, line, function);
}

void writeMessage(Severity severity, std::string_view category, std::u16string_view message, const char* file, int line,
                  const char* function) noexcept
{
    if (!needWriteSeverity(severity))
        return;
    try {
        state().write(severity, category, utf16ToUtf8(message), file, line, function);
    } catch (...) {
    }
}

std::filesystem::path getLogsPath() { return state().folder(); }

void attachServerLogger(std::shared_ptr<IServerLogger> logger) { state().attachServerLogger(std::move(logger)); }

void logUserId(const std::string& userId)
{
    state().withServerLogger([&userId](IServerLogger& server) { server.logUserId(userId); });
}

std::uint64_t addRecordListener(RecordListener listener) { return state().addListener(std::move(listener)); }

void removeRecordListener(std::uint64_t id) { state().removeListener(id); }

void setMinSeverity(Severity severity) { state().setMinSeverity(severity); }

Severity minSeverity() { return state().minSeverity(); }

} // namespace Logger

#include "utils/logging.h"

#include <QSettings>
#include <QString>

#include <spdlog/common.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>

#include "foundation/assert.h"
#include "utils/locale.h"
#include "utils/log_filters.h"
#include "utils/ring_buffer_sink.h"

namespace Utils {

namespace {

const QString kRotatingConfigGroup = QStringLiteral("rotating_logger_sink_config");
const QString kMaxLogSizeMbKey = QStringLiteral("maxLogSizeMb");
const QString kMaxLogFilesKey = QStringLiteral("maxLogFiles");
constexpr std::int32_t kDefaultRotatingValue = 10;
constexpr std::size_t kRingSlots = 201;

using RingSink = Logger::Sinks::RingBufferSink<std::mutex>;
using RotatingSinkPtr = std::shared_ptr<spdlog::sinks::rotating_file_sink_mt>;
constexpr int kStartLevel = spdlog::level::info;

std::shared_ptr<spdlog::logger>& loggerStorage()
{
    static std::shared_ptr<spdlog::logger> logger;
    return logger;
}

int& defaultLevelStorage()
{
    static int level = kStartLevel;
    return level;
}

// Made once under the lock; kept as an object of its own so that a reset leaves the reference
// that getRotatingSink hands out valid.
struct KeptRotatingSink {
    std::mutex mutex;
    bool made = false;
    RotatingSinkPtr sink;
};

KeptRotatingSink& keptRotatingSink()
{
    static KeptRotatingSink kept;
    return kept;
}

struct KeptSinkList {
    bool built = false;
    LogSinks sinks;
};

// Map nodes never move, so the references handed out stay valid as long as the process runs.
struct KeptSinkLists {
    std::mutex mutex;
    std::map<std::type_index, KeptSinkList> lists;
};

KeptSinkLists& keptSinkLists()
{
    static KeptSinkLists kept;
    return kept;
}

std::int32_t readIntOr(QSettings& settings, const QString& key, std::int32_t fallback)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok ? value : fallback;
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const auto& logger = loggerStorage();
    spdlog::level::level_enum level = spdlog::level::off;
    switch (type) {
    case QtDebugMsg:
        level = spdlog::level::debug;
        break;
    case QtInfoMsg:
        level = spdlog::level::info;
        break;
    case QtWarningMsg:
        level = spdlog::level::warn;
        break;
    case QtCriticalMsg:
        level = spdlog::level::err;
        break;
    case QtFatalMsg:
        level = spdlog::level::critical;
        break;
    }
    if (level == spdlog::level::off || !logger) {
        if (QtMessageHandler previous = defaultMessageHandler()) {
            previous(type, context, message);
        }
        return;
    }
    const QByteArray text = message.toUtf8();
    logger->log(level, spdlog::string_view_t(text.constData(), static_cast<std::size_t>(text.size())));
}

template <class Visitor>
void forEachRotatingSink(Visitor&& visitor)
{
    const auto& logger = loggerStorage();
    if (!logger) {
        return;
    }
    for (const auto& sink : logger->sinks()) {
        if (auto rotating = std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(sink)) {
            if (!visitor(*rotating)) {
                return;
            }
        }
    }
}

} // namespace

namespace Logger {

RotatingSinkConfig loadRotatingSinkConfigFromSettings()
{
    QSettings settings;
    settings.beginGroup(kRotatingConfigGroup);
    RotatingSinkConfig config;
    config.maxLogSizeMb = readIntOr(settings, kMaxLogSizeMbKey, kDefaultRotatingValue);
    config.maxLogFiles = readIntOr(settings, kMaxLogFilesKey, kDefaultRotatingValue);
    settings.endGroup();
    return config;
}

void saveRotatingSinkConfigToSettings(const std::optional<RotatingSinkConfig>& config)
{
    QSettings settings;
    if (!config) {
        settings.remove(kRotatingConfigGroup);
        return;
    }
    settings.beginGroup(kRotatingConfigGroup);
    settings.setValue(kMaxLogSizeMbKey, config->maxLogSizeMb);
    settings.setValue(kMaxLogFilesKey, config->maxLogFiles);
    settings.endGroup();
}

std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> makeRotatingSink(const QDir& folder, const RotatingSinkConfig& config)
{
    // A size that does not fit the sink's byte count, or a negative count, would make the file
    // grow without bound or fail to open: such stored values fall back to the defaults.
    const std::int32_t sizeMb =
        config.maxLogSizeMb > 0 && config.maxLogSizeMb < 2048 ? config.maxLogSizeMb : kDefaultRotatingValue;
    const std::int32_t files = config.maxLogFiles >= 0 && config.maxLogFiles <= 1000 ? config.maxLogFiles : kDefaultRotatingValue;
    const std::string path = getPath(folder.absoluteFilePath(QStringLiteral("log.txt")));
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, static_cast<std::size_t>(sizeMb) * 1048576u,
                                                                       static_cast<std::size_t>(files), false);

    // What an earlier, larger file count left behind goes; the first gap ends the clean-up.
    for (std::size_t index = static_cast<std::size_t>(files) + 1;; ++index) {
        std::error_code error;
        if (!std::filesystem::remove(spdlog::sinks::rotating_file_sink_mt::calc_filename(path, index), error)) {
            break;
        }
    }
    if (isOutputFilteringEnabled()) {
        sink->set_formatter(makeRedactionChain());
    }
    return sink;
}

} // namespace Logger

namespace Detail {

LogSinks buildLogSinks(const QDir& folder, const LogSinks& additional)
{
    LogSinks sinks;
    if (const auto& rotating = getRotatingSink(folder)) {
        sinks.push_back(rotating);
    }
    auto ring = std::make_shared<RingSink>(kRingSlots);
    sinks.push_back(ring);
    const bool filtering = isOutputFilteringEnabled();
    if (filtering) {
        ring->set_formatter(Logger::makeRedactionChain());
    }
    for (const auto& sink : additional) {
        if (!sink) {
            continue;
        }
        if (filtering) {
            sink->set_formatter(Logger::makeRedactionChain());
        }
        sinks.push_back(sink);
    }
    return sinks;
}

const LogSinks& keptLogSinks(std::type_index sinkTypes, const std::function<LogSinks()>& build)
{
    auto& kept = keptSinkLists();
    std::lock_guard lock(kept.mutex);
    KeptSinkList& list = kept.lists[sinkTypes];
    if (!list.built) {
        list.sinks = build();
        list.built = true;
    }
    return list.sinks;
}

void initLoggerWith(const LogSinks& sinks)
{
    auto& logger = loggerStorage();
    CALLS_QT_ASSERT(!logger);
    logger = std::make_shared<spdlog::logger>("app", sinks.begin(), sinks.end());
    logger->set_level(static_cast<spdlog::level::level_enum>(defaultLoggerLevel()));
    logger->flush_on(spdlog::level::warn);
    installQtMessageHandler();
}

void resetServiceLogForTests()
{
    loggerStorage().reset();
    {
        auto& kept = keptSinkLists();
        std::lock_guard lock(kept.mutex);
        for (auto& [types, list] : kept.lists) {
            list.sinks.clear();
            list.built = false;
        }
    }
    {
        auto& kept = keptRotatingSink();
        std::lock_guard lock(kept.mutex);
        kept.sink.reset();
        kept.made = false;
    }
    defaultLevelStorage() = kStartLevel;

    QtMessageHandler& previous = defaultMessageHandler();
    const QtMessageHandler current = qInstallMessageHandler(previous);
    if (current == messageHandler) {
        previous = nullptr;
    } else {
        // Someone else's handler is on top and may hand back to the service's one later, which
        // then still needs the previous handler to pass messages on.
        qInstallMessageHandler(current);
    }
}

} // namespace Detail

const std::shared_ptr<spdlog::sinks::rotating_file_sink_mt>& getRotatingSink(const QDir& folder)
{
    auto& kept = keptRotatingSink();
    std::lock_guard lock(kept.mutex);
    if (!kept.made) {
        try {
            kept.sink = Logger::makeRotatingSink(folder, Logger::loadRotatingSinkConfigFromSettings());
        } catch (const spdlog::spdlog_ex& error) {
            // The service goes on without a log file rather than not at all.
            std::fprintf(stderr, "Utils::getRotatingSink(): cannot open the log file: %s\n", error.what());
        }
        kept.made = true;
    }
    return kept.sink;
}

std::shared_ptr<spdlog::logger>& getLogger() { return loggerStorage(); }

void flushLogs()
{
    if (const auto& logger = loggerStorage()) {
        logger->flush();
    }
}

int& defaultLoggerLevel()
{
    int& level = defaultLevelStorage();
    QSettings settings;
    settings.beginGroup(QStringLiteral("debug"));
    const int stored = settings.value(QStringLiteral("appLogLevel"), level).toInt();
    settings.endGroup();
    level = std::clamp(stored, static_cast<int>(spdlog::level::trace), static_cast<int>(spdlog::level::off));
    return level;
}

void setDefaultLoggingLevel()
{
    if (const auto& logger = loggerStorage()) {
        logger->set_level(static_cast<spdlog::level::level_enum>(defaultLoggerLevel()));
    }
}

void setMostVerboseLoggingLevel()
{
    if (const auto& logger = loggerStorage()) {
        logger->set_level(spdlog::level::debug);
    }
}

bool isOutputFilteringEnabled()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("debug"));
    const bool disabled = settings.value(QStringLiteral("disableLogFilter"), false).toBool();
    settings.endGroup();
    return !disabled;
}

QtMessageHandler& defaultMessageHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

QtMessageHandler& installQtMessageHandler()
{
    QtMessageHandler& previous = defaultMessageHandler();
    QtMessageHandler replaced = qInstallMessageHandler(messageHandler);
    if (replaced != messageHandler) {
        previous = replaced;
    }
    return previous;
}

std::vector<std::filesystem::path> mostRecentLogFiles()
{
    std::vector<std::filesystem::path> files;
    forEachRotatingSink([&files](spdlog::sinks::rotating_file_sink_mt& sink) {
        const auto current = sink.filename();
        files.emplace_back(spdlog::sinks::rotating_file_sink_mt::calc_filename(current, 0));
        files.emplace_back(spdlog::sinks::rotating_file_sink_mt::calc_filename(current, 1));
        return false;
    });
    return files;
}

std::vector<std::filesystem::path> getWrittenLogFiles()
{
    std::vector<std::filesystem::path> files;
    forEachRotatingSink([&files](spdlog::sinks::rotating_file_sink_mt& sink) {
        const auto current = sink.filename();
        for (std::size_t index = 0;; ++index) {
            std::filesystem::path file = spdlog::sinks::rotating_file_sink_mt::calc_filename(current, index);
            std::error_code error;
            if (!std::filesystem::exists(file, error)) {
                break;
            }
            files.push_back(std::move(file));
        }
        return true;
    });
    return files;
}

std::string mostRecentLogEntries(std::uint64_t maxSize)
{
    const auto& logger = loggerStorage();
    if (!logger) {
        return {};
    }
    for (const auto& sink : logger->sinks()) {
        if (auto ring = std::dynamic_pointer_cast<RingSink>(sink)) {
            return ring->snapshot(maxSize);
        }
    }
    return {};
}

} // namespace Utils

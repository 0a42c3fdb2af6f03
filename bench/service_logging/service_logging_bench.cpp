// One record through the service logger with the reporting SDK's sink, as the service writes it
// once crash reporting is set up: the rotating file, the ring of recent lines and the SDK's live
// log, each behind the redaction chain.
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>

#include "utils/crash_handler.h"
#include "utils/logging.h"

namespace {

struct ServiceLog {
    ServiceLog()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("ZIRED"));
        QCoreApplication::setApplicationName(QStringLiteral("ZIRED"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        Utils::CrashHandler& handler = Utils::CrashHandler::instance();
        Utils::initLogger(QDir(logs.path()), handler.logSink());
        handler.init(std::filesystem::path(logs.path().toStdString()) / "pellix", "bench-token", "ZIRED", "device",
                     "26.33.0.79349", "release", "Debian", 263379349, false, &Utils::Detail::writeSdkLogLine);
    }

    QTemporaryDir settings;
    QTemporaryDir logs;
};

ServiceLog& serviceLog()
{
    static ServiceLog log;
    return log;
}

void BM_RecordThroughServiceLog(benchmark::State& state)
{
    serviceLog();
    const auto& logger = Utils::getLogger();
    std::int64_t index = 0;
    for (auto _ : state) {
        logger->info("AppController::apiUserLogin(): user #{} token=abc{} logged in", index, index);
        ++index;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordThroughServiceLog)->Threads(1)->Threads(4)->UseRealTime();

} // namespace

// How long libcalls takes from its creation to a running link with the real service under a
// virtual display, phase by phase, and how long a killed service takes to be running again.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "callsmanager/calls_manager.h"
#include "host_settings.h"
#include "platform/logger_records.h"
#include "child_processes.h"
#include "virtual_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kWait = 60s;
constexpr const char* kName = "rudiv-erivoru";

class NameProvider final : public Calls::ICallsExecutableNameProvider {
public:
    std::string getExecutableName() const override { return kName; }
};

class Statistics final : public Calls::ICallsStatisticSender {
public:
    void sendServiceStartStatistic(std::int64_t, bool) override {}
};

// The library's records with the moment each was written.
class Timeline {
public:
    Timeline()
    {
        m_id = Logger::addRecordListener([this](const Logger::Record& record) {
            {
                const std::lock_guard lock(m_mutex);
                m_entries.push_back({Clock::now(), record.category, record.message});
            }
            m_changed.notify_all();
        });
    }
    ~Timeline() { Logger::removeRecordListener(m_id); }

    // The moment of the `nth` record (from 1) of `category` that begins with `prefix`.
    std::optional<Clock::time_point> find(const std::string& category, const std::string& prefix, int nth = 1) const
    {
        const std::lock_guard lock(m_mutex);
        return findLocked(category, prefix, nth);
    }

    std::optional<Clock::time_point> waitFor(const std::string& category, const std::string& prefix, int nth = 1)
    {
        std::unique_lock lock(m_mutex);
        std::optional<Clock::time_point> found;
        m_changed.wait_for(lock, kWait, [&] { return (found = findLocked(category, prefix, nth)).has_value(); });
        return found;
    }

    void print(Clock::time_point start) const
    {
        const std::lock_guard lock(m_mutex);
        for (const Entry& entry : m_entries)
            std::fprintf(stderr, "%8.1f ms  %s: %s\n", std::chrono::duration<double, std::milli>(entry.time - start).count(),
                         entry.category.c_str(), entry.message.c_str());
    }

private:
    struct Entry {
        Clock::time_point time;
        std::string category;
        std::string message;
    };

    std::optional<Clock::time_point> findLocked(const std::string& category, const std::string& prefix, int nth) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.category == category && entry.message.starts_with(prefix) && --nth == 0)
                return entry.time;
        }
        return std::nullopt;
    }

    std::uint64_t m_id = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};

double millis(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

const std::string kRunning = "onEnterState: state = Running,";

// Start to Running, split where the library says what it did; then a killed service back to Running.
void BM_LinkStart(benchmark::State& state)
{
    CallsTest::VirtualDisplay display;
    if (!display.start()) {
        state.SkipWithError("Xvfb could not be started (scripts/setup installs it)");
        return;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(display.display()));
    qunsetenv("QT_QPA_PLATFORM");
    // The library expects the program beside the host; a link keeps the service's own library path.
    const fs::path besideHost = fs::path(QCoreApplication::applicationDirPath().toStdString()) / kName / "bin";
    fs::create_directories(besideHost);
    fs::remove(besideHost / kName);
    fs::create_symlink(CALLS_SERVICE, besideHost / kName);
    const fs::path program = fs::canonical(CALLS_SERVICE);
    const fs::path settings = fs::temp_directory_path() / ("link-start-bench-" + std::to_string(::getpid()));

    std::map<std::string, std::vector<double>> phases;
    bool printed = false;
    for (auto _ : state) {
        Timeline timeline;
        const Clock::time_point start = Clock::now();
        auto values = std::make_shared<CallsTest::FakeSettings>();
        values->set(AppSettings::AppSettingId::DesktopCallBootstrap, true);
        auto manager = Calls::createCallsManager(settings, std::make_shared<CallsTest::FakeAppSettingsManager>(values),
                                                 std::make_unique<NameProvider>(), std::make_shared<Statistics>(),
                                                 Calls::CallsServiceType::Main);
        if (!manager) {
            state.SkipWithError("no calls manager");
            break;
        }
        const auto running = timeline.waitFor("StateSwitcher", kRunning);
        if (!running) {
            timeline.print(start);
            state.SkipWithError("the link did not reach Running");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*running - start).count());

        // Where the time went: the certificates; the service process, up to its port report; the
        // link to it, up to Running.
        const auto keys = timeline.find("OpenSSLRpcCertGenerator", "Successfully generated CLIENT private key");
        const auto port = timeline.find("BootstrapServer", "SDK reported RPC port");
        phases["total_ms"].push_back(millis(*running - start));
        if (keys)
            phases["1_keys_ms"].push_back(millis(*keys - start));
        if (keys && port)
            phases["2_service_ms"].push_back(millis(*port - *keys));
        if (port)
            phases["3_link_ms"].push_back(millis(*running - *port));

        const auto children = CallsTest::childrenRunning(program);
        if (children.size() == 1) {
            const Clock::time_point killed = Clock::now();
            ::kill(*children.begin(), SIGKILL);
            if (const auto again = timeline.waitFor("StateSwitcher", kRunning, 2)) {
                phases["restart_ms"].push_back(millis(*again - killed));
                if (const auto newPort = timeline.find("BootstrapServer", "SDK reported RPC port", 2)) {
                    phases["restart_1_service_ms"].push_back(millis(*newPort - killed));
                    phases["restart_2_link_ms"].push_back(millis(*again - *newPort));
                }
            }
        }
        if (!printed && std::getenv("LINK_START_TRACE")) {
            timeline.print(start);
            printed = true;
        }
        manager->stop();
        manager.reset();
    }
    for (const auto& [name, values] : phases)
        state.counters[name] = median(values);
    std::error_code error;
    // A trace keeps the service's own logs.
    if (std::getenv("LINK_START_TRACE"))
        std::fprintf(stderr, "the service's settings and logs: %s\n", settings.c_str());
    else
        fs::remove_all(settings, error);
    fs::remove_all(besideHost.parent_path(), error);
}
BENCHMARK(BM_LinkStart)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The library needs a Qt application object, as it has in the messenger.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

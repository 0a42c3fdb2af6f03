#include <benchmark/benchmark.h>

#include <boost/filesystem/operations.hpp>

#include "backend.h"
#include "event_store.h"
#include "session.h"

namespace fs = boost::filesystem;
using namespace pellix::detail;

namespace {

fs::path fresh_folder()
{
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("pellix-bench-%%%%-%%%%");
    fs::create_directories(folder);
    return folder;
}

// One initialised backend for the whole program, as in a host.
native_backend& initialised_backend()
{
    static native_backend* backend = [] {
        auto* made = new native_backend();
        made->init("bench", fresh_folder());
        made->set_platform_info("1.0", 1, "device", "vendor", "os");
        return made;
    }();
    return *backend;
}

void PellixLog(benchmark::State& state)
{
    native_backend& backend = initialised_backend();
    const std::string line = "a host log line of typical length, with a few words and a number 12345";
    for (auto _ : state) {
        backend.log(line);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PellixLog)->Threads(1)->Threads(8)->UseRealTime();

void PersistStackTraceEvent(benchmark::State& state)
{
    native_backend& backend = initialised_backend();
    auto current = backend.current_session();
    current->collect_mapping();
    for (auto _ : state) {
        auto report = std::make_unique<event>();
        report->type(event_type::JSON_NON_FATAL).info(current->info());
        report->stacktrace(get_stacktrace(false), current->mapping().get_mapping());
        report->livelog(current->session_logs().livelog_handle(), current->session_logs().active_livelog()->last_id());
        benchmark::DoNotOptimize(current->events().store(std::move(report)));
    }
}
BENCHMARK(PersistStackTraceEvent)->Unit(benchmark::kMicrosecond);

void PellixSetKey(benchmark::State& state)
{
    native_backend& backend = initialised_backend();
    std::size_t i = 0;
    for (auto _ : state) {
        backend.set_key("key" + std::to_string(i++ % 20), "value");
    }
}
BENCHMARK(PellixSetKey)->Unit(benchmark::kMicrosecond);

} // namespace

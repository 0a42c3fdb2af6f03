#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <fstream>

#include <boost/filesystem/operations.hpp>

#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "backend.h"
#include "crash_client.h"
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

// From the fault to the renamed dump, in a child with 40 threads and 300 extra mappings; the child
// reports the moment of its fault through shared memory and the parent stops the clock when the
// ".dmp" file appears.
void CrashToRenamedDump(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = fresh_folder();
        auto* fault_time = static_cast<std::atomic<std::int64_t>*>(
            mmap(nullptr, sizeof(std::atomic<std::int64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        new (fault_time) std::atomic<std::int64_t>(0);
        const pid_t child = fork();
        if (child == 0) {
            native_crashclient client;
            client.install(folder);
            std::vector<void*> mappings;
            const fs::path file = folder / "mapped";
            {
                std::ofstream(file.string()) << std::string(4096, 'x');
            }
            for (int i = 0; i < 300; ++i) {
                const int fd = ::open(file.c_str(), O_RDONLY);
                mappings.push_back(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0));
                ::close(fd);
            }
            std::vector<std::thread> threads;
            std::atomic<bool> stop{false};
            for (int i = 0; i < 40; ++i) {
                threads.emplace_back([&] {
                    while (!stop.load()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                });
            }
            fault_time->store(std::chrono::steady_clock::now().time_since_epoch().count());
            *static_cast<int* volatile>(nullptr) = 1;
            _exit(0);
        }
        state.ResumeTiming();
        int status = 0;
        waitpid(child, &status, 0);
        const auto done = std::chrono::steady_clock::now().time_since_epoch().count();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::nanoseconds(done - fault_time->load())).count());
        state.PauseTiming();
        bool dumped = false;
        for (fs::directory_iterator it(folder), end; it != end; ++it) {
            dumped = dumped || it->path().extension() == ".dmp";
        }
        if (!dumped) {
            state.SkipWithError("no dump written");
        }
        munmap(fault_time, sizeof(std::atomic<std::int64_t>));
        fs::remove_all(folder);
        state.ResumeTiming();
    }
}
BENCHMARK(CrashToRenamedDump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

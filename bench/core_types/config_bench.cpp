// Reading and writing the full calls core configuration document (every section and member set,
// both echo canceller kinds), as the settings cache and the REST client do, and the key parsers of
// the ID-mapping messages.

#include "core/types/config/pms_config.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

const std::string& fullConfigText()
{
    static const std::string text = [] {
        std::ifstream file(CORE_TYPES_FULL_CONFIG, std::ios::binary);
        if (!file) {
            throw std::runtime_error("cannot open " CORE_TYPES_FULL_CONFIG);
        }
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }();
    return text;
}

void readFullConfig(benchmark::State& state)
{
    const auto& text = fullConfigText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(calls::util::fromJSON<calls::PMSConfig>(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void writeFullConfig(benchmark::State& state)
{
    const auto config = calls::util::fromJSON<calls::PMSConfig>(fullConfigText());
    const bool pretty = state.range(0) != 0;
    std::size_t written = 0;
    for (auto _ : state) {
        const auto text = calls::util::toJSON(config, pretty);
        written = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

void readConfigSet(benchmark::State& state)
{
    calls::MarkedPMSConfigSet set;
    set.base = calls::util::fromJSON<calls::PMSConfig>(fullConfigText());
    set.experimental = set.base;
    const auto text = calls::util::toJSON(set);
    for (auto _ : state) {
        benchmark::DoNotOptimize(calls::util::fromJSON<calls::MarkedPMSConfigSet>(text));
    }
}

void parseStreamKey(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(calls::parseVideoStreamKeyInternal("u1234567:d2:sSTREAM:m98765"));
    }
}

void parseParticipantKey(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(calls::parseParticipantKeyInternal("u1234567:d2"));
    }
}

BENCHMARK(readFullConfig);
BENCHMARK(writeFullConfig)->Arg(0)->Arg(1)->ArgName("pretty");
BENCHMARK(readConfigSet);
BENCHMARK(parseStreamKey);
BENCHMARK(parseParticipantKey);

} // namespace

// Call set-up at the calls core: from the caller's start to the first decoded audio of the callee,
// the callee told of the call by calls-server's control port (polled every 10 ms) and accepting at
// once. Both cores, the server and the test audio devices share one process and loopback.

#include "core_call_ground.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <atomic>

namespace {

using namespace calls;
using namespace calls::call_test;

void BM_CallSetupToFirstRemoteAudio(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    CallGround ground;
    for (auto _ : state) {
        auto caller = ground.caller();
        auto callee = ground.callee();
        const auto heard = std::make_shared<std::atomic<bool>>(false);
        caller->engine->transport()->getSession()->subscribe(
            transport::AudioFrameCallback([heard, &seen = caller->seen](const AudioStreamKeyInternal&, const transport::AudioChunk& chunk) {
                const bool sound = std::any_of(chunk.samples, chunk.samples + chunk.frames * chunk.channels,
                                               [](std::int16_t sample) { return sample != 0; });
                if (sound && !heard->exchange(true))
                    seen.update([] {});
            }));

        const auto start = std::chrono::steady_clock::now();
        caller->engine->startAsExternal(false, std::nullopt, {"2002"}, true, false, false);
        const auto conversationId = ground.waitForIncomingCall();
        callee->engine->handleIncomingCall(conversationId, std::nullopt, true, false, false);
        const bool initialised = callee->seen.waitFor([&] { return callee->seen.conversationId.has_value(); });
        callee->engine->acceptIncomingCall(true, false);
        const bool connected = caller->seen.waitFor([&] { return heard->load(); });
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (conversationId.empty() || !initialised || !connected) {
            state.SkipWithError("the call did not carry audio within the bound");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());

        caller->engine->endCall(signaling::HangupReason::HUNGUP, std::nullopt, {}, true);
        caller->seen.waitFor([&] { return !caller->seen.ends.empty(); });
        callee->seen.waitFor([&] { return !callee->seen.ends.empty(); });
    }
}
BENCHMARK(BM_CallSetupToFirstRemoteAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

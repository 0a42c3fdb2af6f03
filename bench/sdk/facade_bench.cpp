#include <benchmark/benchmark.h>

#include "sdk_fakes.h"

namespace {

using namespace sdk_testing;

// One decoded video frame from a connected call's adaptor to a subscriber of the facade: the call
// model, the implementation's relay with the call id and the facade's own signal, all direct.
void BM_VideoFrameThroughTheFacade(benchmark::State& state)
{
    int argc = 1;
    char name[] = "bench_sdk";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    {
        SdkEnvironment env;
        env.connectOutgoingCall(QStringLiteral("c1"));
        FakeCallsAdaptor* adaptor = env.api->last();
        std::int64_t delivered = 0;
        QObject::connect(env.facade.get(), &SDK::RurudCallsSDK::gotVideoFrame, env.facade.get(),
                         [&](const SDK::CallId&, const calls::VideoStreamKeyCommon&, const circles::main_mem::Image& frame) {
                             delivered += frame.getOrientedSize().width;
                         });
        const circles::main_mem::Image frame = sizedFrame(1280, 720);
        const calls::VideoStreamKeyCommon key;
        for (auto _ : state) {
            Q_EMIT adaptor->gotVideoFrame(key, frame);
        }
        if (delivered != static_cast<std::int64_t>(state.iterations()) * 1280) {
            state.SkipWithError("a frame did not reach the subscriber");
        }
        state.SetItemsProcessed(state.iterations());
    }
}
BENCHMARK(BM_VideoFrameThroughTheFacade);

} // namespace

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

#include "core/exec/task_queue.h"
#include "fake_auth_provider.h"
#include "fake_calls_core.h"
#include "sdk/adaptor/calls_adaptor_impl.h"

namespace {

using calls::common::TaskExecutor;

// One decoded video frame from the core's external queue to a receiver of the adaptor's signal on
// the main thread: a batch of frames is posted, then the main thread runs until all have arrived.
void BM_VideoFrameFromTheExternalQueueToTheMainThread(benchmark::State& state)
{
    int argc = 1;
    char name[] = "bench_sdk_adaptor";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto contexts = std::make_shared<foundation::execution::ExecutionContextManager<>>(2);
    TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(contexts));
    {
        FakeCoreRecord record;
        auto owned = std::make_unique<FakeCallsCore>(&record);
        FakeCallsCore* core = owned.get();
        auto adaptor = qcalls::CallsAdaptorImpl::create(std::move(owned), {}, {});
        adaptor->init(std::make_shared<FakeAuthProvider>());
        record.completeInit();
        while (!adaptor->isSdkInitialized()) {
            QCoreApplication::processEvents();
        }
        std::int64_t delivered = 0;
        QObject receiver;
        QObject::connect(adaptor.get(), &qcalls::CallsAdaptor::gotVideoFrame, &receiver,
                         [&](const calls::VideoStreamKeyCommon&, const circles::main_mem::Image&) { ++delivered; });
        circles::main_mem::I420Container container;
        container.planes[0] = {nullptr, 1280, 720, 1280};
        const circles::Image frame(circles::main_mem::Container(std::move(container)), circles::ImageMeta{});
        constexpr int batch = 256;
        for (auto _ : state) {
            const std::int64_t target = delivered + batch;
            for (int i = 0; i < batch; ++i) {
                core->deliverFrame(calls::VideoStreamKeyCommon(), frame);
            }
            QElapsedTimer timer;
            timer.start();
            while (delivered < target && timer.elapsed() < 10000) {
                QCoreApplication::processEvents();
            }
            if (delivered < target) {
                state.SkipWithError("frames did not reach the main thread");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations() * batch);
        adaptor.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TaskExecutor::closeInstance();
    TaskExecutor::resetInstance();
}
BENCHMARK(BM_VideoFrameFromTheExternalQueueToTheMainThread)->UseRealTime();

} // namespace

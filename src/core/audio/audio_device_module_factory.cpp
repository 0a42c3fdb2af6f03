#include "core/audio/audio_device_module_factory.h"

#include "audio_device_module_impl.h"

#include "core/audio/resampling_pcm_data_source.h"
#include "core/audio/webrtc_audio_device_factory.h"

#include <foundation/assert.h>

#include <future>

namespace calls {

class AudioDeviceModuleFactory::Impl {
public:
    struct Context {
        circles::SPtr<circles::MainMemoryPool> mainMemoryPool;
        std::shared_ptr<WebRTCAudioDeviceFactory> webrtcAudioDeviceFactory;
    };

    explicit Impl(Context context)
        : m_context(std::move(context))
    {
    }

    ~Impl()
    {
        // The queue first: nothing may run on it once the task-queue factory is gone.
        m_taskQueue.reset();
        m_taskQueueFactory.reset();
    }

    Context m_context;
    tasks::TaskQueueFactoryPtr m_taskQueueFactory;
    tasks::TaskQueuePtr m_taskQueue;
};

AudioDeviceModuleFactory::AudioDeviceModuleFactory(circles::SPtr<circles::MainMemoryPool> mainMemoryPool,
                                                   std::shared_ptr<WebRTCAudioDeviceFactory> webrtcAudioDeviceFactory)
    : m_impl(std::make_unique<Impl>(Impl::Context{std::move(mainMemoryPool), std::move(webrtcAudioDeviceFactory)}))
{
    if (!m_impl->m_context.mainMemoryPool) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "m_context.mainMemoryPool", BOOST_CURRENT_LOCATION,
                                std_utils::defaultAssertHandler, nullptr);
    }
}

AudioDeviceModuleFactory::~AudioDeviceModuleFactory() = default;

std::unique_ptr<AudioDeviceModule> AudioDeviceModuleFactory::createAudioDeviceModule(const AudioDeviceModule::Settings& settings)
{
    Impl& state = *m_impl;
    if (!state.m_taskQueueFactory) {
        state.m_taskQueueFactory = state.m_context.webrtcAudioDeviceFactory->createTaskQueueFactory();
        state.m_taskQueue =
            state.m_taskQueueFactory->CreateTaskQueue("AudioDeviceTaskQueue", webrtc::TaskQueueFactory::Priority::NORMAL);
    }
    // On the queue itself the wait below would never end.
    if (state.m_taskQueue->IsCurrent()) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "!m_taskQueue->IsCurrent()", BOOST_CURRENT_LOCATION,
                                std_utils::defaultAssertHandler,
                                "createAudioDeviceModule must not be called on AudioDeviceTaskQueue");
        return nullptr;
    }

    std::promise<std::unique_ptr<AudioDeviceModule::Impl>> made;
    auto module = made.get_future();
    state.m_taskQueue->PostTask([&state, settings, made = std::move(made)]() mutable {
        auto adm = state.m_context.webrtcAudioDeviceFactory->createAudioDeviceModule(state.m_taskQueueFactory.get());
        if (!adm || adm->Init() < 0) {
            made.set_value(nullptr);
            return;
        }
        made.set_value(std::make_unique<AudioDeviceModule::Impl>(state.m_taskQueue.get(), std::move(adm), settings));
    });
    std::unique_ptr<AudioDeviceModule::Impl> impl = module.get();
    if (!impl) {
        return nullptr;
    }
    return std::make_unique<AudioDeviceModule>(std::shared_ptr<AudioDeviceModule::Impl>(std::move(impl)));
}

std::unique_ptr<transport::AudioChunkAdaptiveProvider>
AudioDeviceModuleFactory::createResamplingPcmDataSource(const std::shared_ptr<transport::AudioChunkProvider>& source)
{
    return std::make_unique<ResamplingPcmDataSource>(source);
}

} // namespace calls

#include "test_support/loopback_audio_factory.h"

#include <api/audio_codecs/audio_decoder_factory_template.h>
#include <api/audio_codecs/audio_encoder_factory_template.h>
#include <api/audio_codecs/opus/audio_decoder_opus.h>
#include <api/audio_codecs/opus/audio_encoder_opus.h>
#include <api/call/call_factory_interface.h>
#include <api/rtc_event_log/rtc_event_log_factory.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <api/transport/field_trial_based_config.h>
#include <media/engine/webrtc_media_engine.h>
#include <modules/audio_processing/include/audio_processing.h>
#include <rtc_base/fake_network.h>

namespace rudiv::test_support {

PeerThreads::PeerThreads(const std::string& name)
    : network(rtc::Thread::CreateWithSocketServer())
    , worker(rtc::Thread::Create())
    , signaling(rtc::Thread::Create())
{
    network->SetName(name + "-net", nullptr);
    worker->SetName(name + "-work", nullptr);
    signaling->SetName(name + "-sig", nullptr);
    network->Start();
    worker->Start();
    signaling->Start();
}

rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface>
createLoopbackAudioFactory(PeerThreads& threads, rtc::scoped_refptr<webrtc::AudioDeviceModule> audioDevice,
                           std::unique_ptr<webrtc::VideoEncoderFactory> videoEncoders,
                           std::unique_ptr<webrtc::VideoDecoderFactory> videoDecoders)
{
    // The default network manager ignores loopback and uses every other interface.
    auto loopback = std::make_unique<rtc::FakeNetworkManager>();
    loopback->AddInterface(rtc::SocketAddress("127.0.0.1", 0));

    webrtc::PeerConnectionFactoryDependencies deps;
    deps.network_thread = threads.network.get();
    deps.worker_thread = threads.worker.get();
    deps.signaling_thread = threads.signaling.get();
    deps.socket_factory = threads.network->socketserver();
    deps.network_manager = std::move(loopback);
    deps.task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
    deps.call_factory = webrtc::CreateCallFactory();
    deps.event_log_factory = std::make_unique<webrtc::RtcEventLogFactory>(deps.task_queue_factory.get());
    deps.trials = std::make_unique<webrtc::FieldTrialBasedConfig>();

    cricket::MediaEngineDependencies media;
    media.task_queue_factory = deps.task_queue_factory.get();
    media.adm = std::move(audioDevice);
    media.audio_encoder_factory = webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus>();
    media.audio_decoder_factory = webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus>();
    media.audio_processing = webrtc::AudioProcessingBuilder().Create();
    media.trials = deps.trials.get();
    media.video_encoder_factory = std::move(videoEncoders);
    media.video_decoder_factory = std::move(videoDecoders);
    deps.media_engine = cricket::CreateMediaEngine(std::move(media));
    return webrtc::CreateModularPeerConnectionFactory(std::move(deps));
}

} // namespace rudiv::test_support

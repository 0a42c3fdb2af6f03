#include "core/transport/peer_connection_factory_builder.h"

#include "core/transport/audio_device_watchdog.h"

#include <api/audio_codecs/audio_decoder_factory_template.h>
#include <api/audio_codecs/audio_encoder_factory_template.h>
#include <api/audio_codecs/opus/audio_decoder_opus.h>
#include <api/audio_codecs/opus/audio_encoder_opus.h>
#include <api/call/call_factory_interface.h>
#include <api/create_peerconnection_factory.h>
#include <api/rtc_event_log/rtc_event_log_factory.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <api/video_codecs/video_decoder_factory.h>
#include <api/video_codecs/video_encoder_factory.h>
#include <media/base/media_engine.h>
#include <media/engine/webrtc_video_engine.h>
#include <media/engine/webrtc_voice_engine.h>
#include <modules/audio_mixer/audio_mixer_impl.h>
#include <modules/audio_mixer/default_output_rate_calculator.h>
#include <rtc_base/fake_network.h>
#include <rtc_base/thread.h>

#include <utility>

namespace calls::transport {

namespace {

constexpr int kMaxMixedSources = 3;

std::unique_ptr<AudioDeviceWatchdog> makeWatchdog(std::string name, TransportEvents* events)
{
    return std::make_unique<AudioDeviceWatchdog>(std::move(name), [events] {
        if (events)
            events->audioDeviceRestartRequested();
    });
}

} // namespace

PeerConnectionFactoryBuilder::PeerConnectionFactoryBuilder(PeerConnectionFactorySettings settings)
    : m_settings(std::move(settings))
{
    m_dependencies.network_thread = m_settings.networkThread;
    m_dependencies.worker_thread = m_settings.workerThread;
    m_dependencies.signaling_thread = m_settings.signalingThread;
    if (m_settings.networkThread)
        m_dependencies.socket_factory = m_settings.networkThread->socketserver();
    if (m_settings.loopbackNetworkOnly) {
        auto loopback = std::make_unique<rtc::FakeNetworkManager>();
        loopback->AddInterface(rtc::SocketAddress("127.0.0.1", 0));
        m_dependencies.network_manager = std::move(loopback);
    }
    m_dependencies.task_queue_factory =
        m_settings.taskQueueFactory ? std::move(m_settings.taskQueueFactory) : webrtc::CreateDefaultTaskQueueFactory();
    m_dependencies.call_factory = webrtc::CreateCallFactory();
    m_dependencies.event_log_factory = std::make_unique<webrtc::RtcEventLogFactory>(m_dependencies.task_queue_factory.get());

    std::unique_ptr<codecs::WebRTCFieldTrialsMap> trials;
    if (m_settings.fieldTrials)
        trials = std::make_unique<AppliedFieldTrials>(
            std::map<std::string, std::string, std::less<>>(m_settings.fieldTrials->begin(), m_settings.fieldTrials->end()));
    else
        trials = makeDefaultFieldTrials();
    m_fieldTrials = trials.get();
    m_dependencies.trials = std::move(trials);

    if (m_settings.renderWatchdog)
        m_renderProcessing = makeWatchdog("render", m_settings.events);
    m_captureProcessing = std::make_unique<CustomProcessingList>();
    if (m_settings.captureWatchdog)
        m_captureProcessing->add(makeWatchdog("capture", m_settings.events));
    // No echo detection source of its own yet: the list stays empty and reports no metrics.
    m_echoDetector = rtc::make_ref_counted<EchoDetectorList>();
    m_audioMixer =
        webrtc::AudioMixerImpl::Create(std::make_unique<webrtc::DefaultOutputRateCalculator>(), true, kMaxMixedSources);
}

PeerConnectionFactoryBuilder::~PeerConnectionFactoryBuilder() = default;

void PeerConnectionFactoryBuilder::addRenderProcessing(std::unique_ptr<CustomProcessingList> extra)
{
    auto list = std::make_unique<CustomProcessingList>();
    if (m_renderProcessing)
        list->add(std::shared_ptr<webrtc::CustomProcessing>(std::move(m_renderProcessing)));
    list->add(std::shared_ptr<webrtc::CustomProcessing>(std::move(extra)));
    m_renderProcessing = std::move(list);
}

void PeerConnectionFactoryBuilder::createAudioProcessing(const webrtc::AudioProcessing::Config& config)
{
    webrtc::AudioProcessingBuilder builder;
    if (m_renderProcessing)
        builder.SetRenderPreProcessing(std::move(m_renderProcessing));
    if (m_captureProcessing)
        builder.SetCapturePostProcessing(std::move(m_captureProcessing));
    if (m_echoDetector)
        builder.SetEchoDetector(std::move(m_echoDetector));
    m_audioProcessing = builder.Create();
    if (m_audioProcessing)
        m_audioProcessing->ApplyConfig(config);
}

void PeerConnectionFactoryBuilder::createPeerConnectionFactory(const AudioDeviceProvider& audioDevices,
                                                               webrtc::AudioFrameProcessor* frameProcessor)
{
    auto encoders = webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus>();
    auto decoders = webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus>();
    std::unique_ptr<webrtc::VideoEncoderFactory> videoEncoders;
    std::unique_ptr<webrtc::VideoDecoderFactory> videoDecoders;
    if (m_settings.codecFactoriesBuilder) {
        videoEncoders = m_settings.codecFactoriesBuilder->createVideoEncoderFactory();
        videoDecoders = m_settings.codecFactoriesBuilder->createVideoDecoderFactory();
    }
    const auto adm = audioDevices(m_dependencies);
    if (m_fieldTrials)
        m_fieldTrials->dump();

    const webrtc::FieldTrialsView& trials = *m_dependencies.trials;
    auto voice = std::make_unique<cricket::WebRtcVoiceEngine>(m_dependencies.task_queue_factory.get(), adm.get(), encoders,
                                                              decoders, m_audioMixer, m_audioProcessing, frameProcessor, trials);
    auto video = std::make_unique<cricket::WebRtcVideoEngine>(std::move(videoEncoders), std::move(videoDecoders), trials);
    m_dependencies.media_engine = std::make_unique<cricket::CompositeMediaEngine>(std::move(voice), std::move(video));
    m_factory = webrtc::CreateModularPeerConnectionFactory(std::move(m_dependencies));
}

} // namespace calls::transport

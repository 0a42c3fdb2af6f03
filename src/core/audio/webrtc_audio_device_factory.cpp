#include "core/audio/webrtc_audio_device_factory.h"

#include "media/audiodevices/audio_device_module.h"

#include <foundation/assert.h>

#include <fmt/format.h>

#include <array>

namespace calls {

namespace {

rtc::scoped_refptr<webrtc::AudioDeviceModule> createInitialised(webrtc::AudioDeviceModule::AudioLayer layer,
                                                                webrtc::TaskQueueFactory* taskQueueFactory)
{
    auto adm = rurud_webrtc::AudioDeviceModule::Create({layer, taskQueueFactory});
    if (adm && adm->Init() == 0) {
        return adm;
    }
    return nullptr;
}

} // namespace

WebRTCAudioDeviceFactory::WebRTCAudioDeviceFactory(foundation::execution::ExecutionContextManagerSPtr executionContextManager)
    : m_executionContextManager(std::move(executionContextManager))
{
}

WebRTCAudioDeviceFactory::~WebRTCAudioDeviceFactory() = default;

tasks::TaskQueueFactoryPtr WebRTCAudioDeviceFactory::createTaskQueueFactory()
{
    return tasks::createTaskQueueFactoryOnTopOfDedicatedThread(m_executionContextManager);
}

rtc::scoped_refptr<webrtc::AudioDeviceModule>
WebRTCAudioDeviceFactory::createAudioDeviceModule(webrtc::TaskQueueFactory* taskQueueFactory, bool, bool, const BackendConfig*)
{
    if (auto adm = createInitialised(webrtc::AudioDeviceModule::kPlatformDefaultAudio, taskQueueFactory)) {
        return adm;
    }
    return createInitialised(webrtc::AudioDeviceModule::kLinuxAlsaAudio, taskQueueFactory);
}

WebRtcAudioDeviceHelper::WebRtcAudioDeviceHelper(webrtc::AudioDeviceModule* adm, AudioDeviceDefaultType defaultType)
    : m_adm(adm)
    , m_defaultType(defaultType)
{
    CALLS_ASSERT(m_adm);
}

std::pair<std::string, std::string> WebRtcAudioDeviceHelper::getDeviceInfo(std::uint16_t index, bool recording) const
{
    if (m_adm == nullptr) {
        return {};
    }
    std::array<char, webrtc::kAdmMaxDeviceNameSize + 1> name{};
    std::array<char, webrtc::kAdmMaxGuidSize + 1> guid{};
    if (recording) {
        m_adm->RecordingDeviceName(index, name.data(), guid.data());
    } else {
        m_adm->PlayoutDeviceName(index, name.data(), guid.data());
    }
    std::string nameText(name.data());
    std::string id(guid.data());
    if (id.empty()) {
        id = nameText;
    }
    return {std::move(id), std::move(nameText)};
}

std::string WebRtcAudioDeviceHelper::defaultTypeToString(AudioDeviceDefaultType type) { return fmt::format("DEFAULT({})", type); }

} // namespace calls

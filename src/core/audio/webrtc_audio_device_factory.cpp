#include "core/audio/webrtc_audio_device_factory.h"

#include "media/audiodevices/audio_device_module.h"

#include <foundation/assert.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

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

namespace {

constexpr std::string_view kDefaultId = "default";

// The module's texts are read into cleared buffers of its maximum sizes.
struct DeviceTexts {
    std::array<char, webrtc::kAdmMaxDeviceNameSize + 1> name{};
    std::array<char, webrtc::kAdmMaxGuidSize + 1> guid{};

    std::int32_t read(webrtc::AudioDeviceModule& adm, std::uint16_t index, bool recording)
    {
        name.fill(0);
        guid.fill(0);
        return recording ? adm.RecordingDeviceName(index, name.data(), guid.data())
                         : adm.PlayoutDeviceName(index, name.data(), guid.data());
    }
    std::string_view nameText() const { return name.data(); }
    std::string_view guidText() const { return guid.data(); }
};

} // namespace

WebRtcAudioDeviceHelper::WebRtcAudioDeviceHelper(webrtc::AudioDeviceModule* adm, AudioDeviceDefaultType defaultType)
    : m_adm(adm)
    , m_defaultType(defaultType)
{
    CALLS_ASSERT(m_adm);
}

transport::AudioDeviceCredentialsBase WebRtcAudioDeviceHelper::setRecordingDevice(const std::string& id)
{
    return selectDevice(id, true);
}

transport::AudioDeviceCredentialsBase WebRtcAudioDeviceHelper::setPlayoutDevice(const std::string& id)
{
    return selectDevice(id, false);
}

transport::AudioDeviceCredentialsBase WebRtcAudioDeviceHelper::selectDevice(const std::string& id, bool recording)
{
    const auto label = fmt::format("AudioDeviceModule({}=\"{}\")", recording ? "microphone" : "speaker", id);
    if (m_adm == nullptr) {
        spdlog::error("{} is not available", label);
        return {};
    }
    if (!recording)
        m_adm->StopPlayout();
    else if (m_adm->Recording())
        m_adm->StopRecording();

    if (id == kDefaultId) {
        // The default device is restarted whatever applying it gave.
        applyDevice(m_defaultType, recording, label);
        auto credentials = getDeviceCredentials(m_defaultType, recording);
        restartStream(recording, label);
        return credentials;
    }

    const auto count = recording ? m_adm->RecordingDevices() : m_adm->PlayoutDevices();
    if (count < 1) {
        spdlog::error("{} could not get device count: {}", label, count);
        return {};
    }
    DeviceTexts texts;
    std::optional<std::uint16_t> match;
    for (std::int16_t index = 0; index < count && !match; ++index) {
        texts.read(*m_adm, static_cast<std::uint16_t>(index), recording);
        // A device with a unique id is never matched by its name.
        if (texts.guidText() == id || (texts.guidText().empty() && texts.nameText() == id))
            match = static_cast<std::uint16_t>(index);
    }
    if (!match) {
        spdlog::error("{} could not find device", label);
        return {};
    }
    transport::AudioDeviceCredentialsBase selected{std::string(texts.guidText()), std::string(texts.nameText())};
    if (!applyDevice(*match, recording, label)) {
        spdlog::error("{} could not set device: {}", label, selected.id);
        return {};
    }
    restartStream(recording, label);
    return selected;
}

bool WebRtcAudioDeviceHelper::applyDevice(std::uint16_t index, bool recording, const std::string& label)
{
    if (const auto result = recording ? m_adm->SetRecordingDevice(index) : m_adm->SetPlayoutDevice(index); result != 0) {
        spdlog::error("{} failed to set device: {}", label, result);
        return false;
    }
    spdlog::info("{} succeeded to set device", label);
    if (const auto result = recording ? m_adm->InitMicrophone() : m_adm->InitSpeaker(); result != 0) {
        spdlog::error("{} failed to init device: {}", label, result);
        return false;
    }
    bool stereo = false;
    if (const auto result = recording ? m_adm->StereoRecordingIsAvailable(&stereo) : m_adm->StereoPlayoutIsAvailable(&stereo);
        result != 0) {
        spdlog::error("{} failed to check stereo: {}", label, result);
    }
    const std::string_view word = stereo ? "enable" : "disable";
    if (const auto result = recording ? m_adm->SetStereoRecording(stereo) : m_adm->SetStereoPlayout(stereo); result != 0) {
        spdlog::error("{} failed to {} stereo: {}", label, word, result);
        return false;
    }
    spdlog::info("{} succeeded to {} stereo", label, word);
    return true;
}

void WebRtcAudioDeviceHelper::restartStream(bool recording, const std::string& label)
{
    const std::string_view what = recording ? "recording" : "playout";
    if (const auto result = recording ? m_adm->InitRecording() : m_adm->InitPlayout(); result != 0) {
        spdlog::error("{} failed to init {}: {}", label, what, result);
        return;
    }
    if (const auto result = recording ? m_adm->StartRecording() : m_adm->StartPlayout(); result != 0) {
        spdlog::error("{} failed to start {}: {}", label, what, result);
        return;
    }
    spdlog::info("{} succeeded to init and start {}", label, what);
}

std::optional<transport::AudioDeviceCredentialsBase> WebRtcAudioDeviceHelper::getDefaultRecordingDevice() const
{
    auto credentials = getDeviceCredentials(*findRecordingDeviceIndex(kDefaultId), true);
    return credentials.id.empty() ? std::nullopt : std::optional(std::move(credentials));
}

std::optional<transport::AudioDeviceCredentialsBase> WebRtcAudioDeviceHelper::getDefaultPlayoutDevice() const
{
    auto credentials = getDeviceCredentials(*findPlayoutDeviceIndex(kDefaultId), false);
    return credentials.id.empty() ? std::nullopt : std::optional(std::move(credentials));
}

transport::AudioDeviceCredentialsBase WebRtcAudioDeviceHelper::getDeviceCredentials(std::uint16_t index, bool recording) const
{
    if (m_adm == nullptr)
        return {};
    DeviceTexts texts;
    texts.read(*m_adm, index, recording);
    std::string name(texts.nameText());
    std::string id = texts.guidText().empty() ? name : std::string(texts.guidText());
    return {std::move(id), std::move(name)};
}

std::optional<std::uint16_t> WebRtcAudioDeviceHelper::findRecordingDeviceIndex(std::string_view id) const
{
    return findDeviceIndex(id, true);
}

std::optional<std::uint16_t> WebRtcAudioDeviceHelper::findPlayoutDeviceIndex(std::string_view id) const
{
    return findDeviceIndex(id, false);
}

std::optional<std::uint16_t> WebRtcAudioDeviceHelper::findDeviceIndex(std::string_view id, bool recording) const
{
    if (id == kDefaultId)
        return m_defaultType;
    if (m_adm == nullptr)
        return std::nullopt;
    const auto count = recording ? m_adm->RecordingDevices() : m_adm->PlayoutDevices();
    DeviceTexts texts;
    for (std::int16_t index = 0; index < count; ++index) {
        if (texts.read(*m_adm, static_cast<std::uint16_t>(index), recording) == 0 && texts.guidText() == id)
            return static_cast<std::uint16_t>(index);
    }
    return std::nullopt;
}

std::string WebRtcAudioDeviceHelper::defaultTypeToString(AudioDeviceDefaultType type) { return toString(type); }

std::string toString(AudioDeviceDefaultType type) { return fmt::format("DEFAULT({})", type); }

} // namespace calls

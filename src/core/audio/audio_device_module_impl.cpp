#include "audio_device_module_impl.h"

#include "core/audio/webrtc_audio_device_factory.h"

#include <foundation/assert.h>

#include <api/units/time_delta.h>

#include <spdlog/spdlog.h>

#include <future>

namespace calls {

namespace {

constexpr std::int64_t kVolumePollMs = 50;
constexpr std::int64_t kDevicePollMs = 1000;
constexpr const char* kDefaultId = "default";

const char* typeName(AudioDeviceType type)
{
    switch (type) {
    case AudioDeviceType::Speaker:
        return "Speaker";
    case AudioDeviceType::Microphone:
        return "Microphone";
    }
    return "UNKNOWN";
}

// The two-way name of the messages that only know speakers and microphones.
const char* speakerOrMicrophone(AudioDeviceType type) { return type == AudioDeviceType::Microphone ? "Microphone" : "Speaker"; }

} // namespace

AudioDeviceModule::Impl::Impl(webrtc::TaskQueueBase* taskQueue, rtc::scoped_refptr<webrtc::AudioDeviceModule> adm,
                              const Settings& settings)
    : m_taskQueue(taskQueue)
    , m_audioTransport(settings.microphoneLevelIntervalMs)
    , m_adm(std::move(adm))
{
    spdlog::info("AudioDeviceModule::Impl created with defaultDeviceKind: {}",
                 WebRtcAudioDeviceHelper::defaultTypeToString(m_defaultDeviceKind));
    if (m_adm->RegisterAudioCallback(&m_audioTransport) != 0) {
        spdlog::error("RegisterAudioCallback failed");
    }
}

AudioDeviceModule::Impl::~Impl()
{
    if (m_taskQueue->IsCurrent()) {
        // The last reference went in a task of the queue: waiting for the queue would wait forever.
        shutDown();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    m_taskQueue->PostTask([this, done = std::move(done)]() mutable {
        shutDown();
        done.set_value();
    });
    // A queue that drops the task breaks the promise, which ends the wait as well.
    finished.wait();
}

void AudioDeviceModule::Impl::shutDown()
{
    m_stopped = true;
    if (!m_adm) {
        return;
    }
    m_adm->StopRecording();
    m_adm->StopPlayout();
    m_adm->RegisterAudioCallback(nullptr);
    m_adm->Terminate();
    // Released here, so that the platform module ends on the queue it was made on.
    m_adm = nullptr;
}

template <class Task>
void AudioDeviceModule::Impl::post(Task task)
{
    m_taskQueue->PostTask([weak = weak_from_this(), task = std::move(task)]() mutable {
        if (auto self = weak.lock()) {
            task(*self);
        }
    });
}

template <class Task>
void AudioDeviceModule::Impl::postDelayed(Task task, std::int64_t milliseconds)
{
    m_taskQueue->PostDelayedTask(
        [weak = weak_from_this(), task = std::move(task)]() mutable {
            if (auto self = weak.lock()) {
                task(*self);
            }
        },
        webrtc::TimeDelta::Millis(milliseconds));
}

bool AudioDeviceModule::Impl::checkOnQueue()
{
    const bool current = m_taskQueue->IsCurrent();
    if (!current) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "(self->m_taskQueue)->IsCurrent()", BOOST_CURRENT_LOCATION,
                                std_utils::defaultAssertHandler, nullptr);
    }
    return current;
}

// ---- public operations ---------------------------------------------------------------------------

void AudioDeviceModule::Impl::setDevice(AudioDeviceType type, std::string id)
{
    post([type, id = std::move(id)](Impl& self) { self.selectDevice(type, id); });
}

void AudioDeviceModule::Impl::startPlayback(std::shared_ptr<transport::AudioChunkAdaptiveProvider> source)
{
    post([source = std::move(source)](Impl& self) mutable {
        if (self.m_stopped) {
            return;
        }
        self.m_audioTransport.setSource(std::move(source));
        self.startPlayout();
    });
}

void AudioDeviceModule::Impl::stopPlayback()
{
    post([](Impl& self) {
        if (self.m_stopped) {
            return;
        }
        if (self.isVolumeMonitored()) {
            spdlog::info("AudioDeviceModule::Impl playback changing to mock");
        } else {
            const auto result = self.m_adm->StopPlayout();
            spdlog::info("AudioDeviceModule::Impl stopped playback, exit code {}", result);
        }
        self.m_audioTransport.setSource(nullptr);
    });
}

void AudioDeviceModule::Impl::startRecording()
{
    post([](Impl& self) {
        self.checkOnQueue();
        self.startRecordingImpl();
    });
}

void AudioDeviceModule::Impl::stopRecording()
{
    post([](Impl& self) {
        self.checkOnQueue();
        self.stopRecordingImpl();
    });
}

void AudioDeviceModule::Impl::stopRecordingImpl()
{
    m_recordingRequested = false;
    if (m_adm && m_adm->Recording()) {
        m_adm->StopRecording();
    }
}

void AudioDeviceModule::Impl::setSpeakerVolume(Volume volume)
{
    post([volume](Impl& self) {
        if (self.m_stopped) {
            return;
        }
        self.m_adm->SetSpeakerMute(volume.muted);
        self.m_adm->SetSpeakerVolume(volume.currentVolume);
    });
}

void AudioDeviceModule::Impl::setMicrophoneVolume(Volume volume)
{
    post([volume](Impl& self) {
        if (self.m_stopped) {
            return;
        }
        self.m_adm->SetMicrophoneMute(volume.muted);
        self.m_adm->SetMicrophoneVolume(volume.currentVolume);
    });
}

void AudioDeviceModule::Impl::subscribeToSpeakerVolume(VolumeCallback callback)
{
    if (callback) {
        startMonitoringPlayout(false);
    }
    post([callback = std::move(callback)](Impl& self) mutable {
        self.m_speakerVolumeCallback = std::move(callback);
        if (self.m_speakerVolumeCallback) {
            self.pollSpeakerVolume();
        }
    });
}

void AudioDeviceModule::Impl::subscribeToMicrophoneVolume(VolumeCallback callback)
{
    if (callback) {
        startMonitoringPlayout(false);
    }
    post([callback = std::move(callback)](Impl& self) mutable {
        self.m_microphoneVolumeCallback = std::move(callback);
        if (self.m_microphoneVolumeCallback) {
            self.pollMicrophoneVolume();
        }
    });
}

void AudioDeviceModule::Impl::subscribeToMicrophoneLevel(MicrophoneLevelCallback callback)
{
    post([callback = std::move(callback)](Impl& self) mutable {
        self.checkOnQueue();
        self.m_audioTransport.setLevelCallback(std::move(callback));
    });
}

void AudioDeviceModule::Impl::unsubscribeFromMicrophoneLevel() { subscribeToMicrophoneLevel(nullptr); }

void AudioDeviceModule::Impl::subscribeToDeviceList(DeviceListCallback callback)
{
    post([callback = std::move(callback)](Impl& self) mutable {
        self.m_deviceListCallback = std::move(callback);
        if (self.m_deviceListCallback) {
            self.pollDeviceLists();
        }
    });
}

void AudioDeviceModule::Impl::subscribeToDefaultDeviceChange(DefaultDeviceCallback callback)
{
    post([callback = std::move(callback)](Impl& self) mutable {
        self.m_defaultDeviceCallback = std::move(callback);
        if (self.m_defaultDeviceCallback) {
            self.pollDefaultDevices();
        }
    });
}

void AudioDeviceModule::Impl::resetSubscriptions()
{
    post([](Impl& self) {
        self.m_speakerVolumeCallback = nullptr;
        self.m_microphoneVolumeCallback = nullptr;
        self.m_defaultDeviceCallback = nullptr;
        self.m_deviceListCallback = nullptr;
        if (self.m_adm) {
            self.m_adm->StopPlayout();
        }
        self.m_audioTransport.setLevelCallback(nullptr);
        self.m_audioTransport.setSource(nullptr);
    });
}

// ---- playout and recording -----------------------------------------------------------------------

void AudioDeviceModule::Impl::startPlayout()
{
    m_adm->StopPlayout();
    if (m_currentSpeakerId.empty()) {
        spdlog::error("AudioDeviceModule::Impl cannot start playback before playback device is set");
        return;
    }
    bool stereo = false;
    if (m_adm->StereoPlayoutIsAvailable(&stereo) == 0 && stereo) {
        m_adm->SetStereoPlayout(true);
    }
    if (!m_adm->PlayoutIsInitialized()) {
        if (const auto result = m_adm->InitPlayout(); result != 0) {
            spdlog::error("AudioDeviceModule::Impl failed to initialize playout, error: {}", result);
            return;
        }
    }
    if (const auto result = m_adm->StartPlayout(); result != 0) {
        spdlog::error("AudioDeviceModule::Impl failed to start playout, error: {}", result);
        return;
    }
    spdlog::info("AudioDeviceModule::Impl successfully started playback");
}

void AudioDeviceModule::Impl::startMonitoringPlayout(bool onlyIfMonitored)
{
    post([onlyIfMonitored](Impl& self) {
        if (self.m_stopped || self.m_currentSpeakerId.empty()) {
            return;
        }
        if (onlyIfMonitored && !self.isVolumeMonitored()) {
            return;
        }
        self.startPlayout();
    });
}

void AudioDeviceModule::Impl::startRecordingImpl()
{
    m_recordingRequested = true;
    if (m_currentMicrophoneId.empty()) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "!m_currentMicrophoneId.empty()", BOOST_CURRENT_LOCATION,
                                std_utils::defaultAssertHandler,
                                "AudioDeviceModule::Impl cannot start recording before device is set");
        return;
    }
    if (m_stopped || !m_adm) {
        return;
    }
    bool muteAvailable = false;
    if (m_adm->MicrophoneMuteIsAvailable(&muteAvailable) == 0 && muteAvailable) {
        if (const auto result = m_adm->SetMicrophoneMute(false); result != 0) {
            spdlog::error("AudioDeviceModule::Impl failed to unmute the microphone, error: {}", result);
            return;
        }
    }
    if (const auto result = m_adm->InitRecording(); result != 0) {
        spdlog::error("AudioDeviceModule::Impl failed to initialize recording, error: {}", result);
        return;
    }
    if (const auto result = m_adm->StartRecording(); result != 0) {
        spdlog::error("AudioDeviceModule::Impl failed to start recording, error: {}", result);
        return;
    }
    spdlog::info("AudioDeviceModule::Impl successfully started recording");
}

void AudioDeviceModule::Impl::selectDevice(AudioDeviceType type, const std::string& id)
{
    if (m_stopped) {
        return;
    }
    const auto entry = m_deviceLists.find(type);
    if (entry == m_deviceLists.end()) {
        spdlog::error("AudioDevice list for type: {}, has not been retrieved yet", typeName(type));
        return;
    }
    std::uint16_t index = entry->second.defaultIndex;
    if (id != kDefaultId) {
        const auto found = entry->second.indexById.find(id);
        if (found == entry->second.indexById.end()) {
            spdlog::error("AudioDevice type: {}, id: {} not found", typeName(type), id);
            return;
        }
        index = found->second;
    }

    if (type == AudioDeviceType::Speaker) {
        const bool wasPlaying = m_adm->Playing();
        if (wasPlaying) {
            m_adm->StopPlayout();
        }
        m_lastSpeakerVolume.reset();
        if (const auto result = m_adm->SetPlayoutDevice(index); result != 0) {
            spdlog::error("AudioDeviceModule::Impl failed to set speaker '{}', error code {}", id, result);
            return;
        }
        spdlog::info("AudioDeviceModule::Impl set speaker to '{}'", id);
        m_currentSpeakerId = id;
        m_adm->InitSpeaker();
        if (wasPlaying || m_audioTransport.hasSource()) {
            post([](Impl& self) {
                if (!self.m_stopped) {
                    self.startPlayout();
                }
            });
        } else {
            startMonitoringPlayout(true);
        }
    } else if (type == AudioDeviceType::Microphone) {
        const bool wasRecording = m_adm->Recording();
        if (wasRecording) {
            m_adm->StopRecording();
        }
        if (const auto result = m_adm->SetRecordingDevice(index); result != 0) {
            spdlog::error("AudioDeviceModule::Impl failed to set microphone '{}', error code {}", id, result);
            return;
        }
        spdlog::info("AudioDeviceModule::Impl set microphone to '{}'", id);
        m_currentMicrophoneId = id;
        m_adm->InitMicrophone();
        if (wasRecording || m_recordingRequested) {
            startRecordingImpl();
        }
    }
}

// ---- polls ---------------------------------------------------------------------------------------

void AudioDeviceModule::Impl::pollSpeakerVolume() { pollVolume(true); }

void AudioDeviceModule::Impl::pollMicrophoneVolume() { pollVolume(false); }

void AudioDeviceModule::Impl::pollVolume(bool speaker)
{
    VolumeCallback& callback = speaker ? m_speakerVolumeCallback : m_microphoneVolumeCallback;
    if (m_stopped || !callback || !m_adm) {
        return;
    }
    webrtc::AudioDeviceModule& adm = *m_adm;
    const bool active = speaker ? adm.Playing() : adm.Recording();
    [&] {
        if (!active) {
            return;
        }
        bool available = false;
        if ((speaker ? adm.SpeakerVolumeIsAvailable(&available) : adm.MicrophoneVolumeIsAvailable(&available)) != 0 ||
            !available) {
            return;
        }
        Volume volume;
        if (speaker) {
            if (adm.MinSpeakerVolume(&volume.minVolume) != 0 || adm.MaxSpeakerVolume(&volume.maxVolume) != 0 ||
                adm.SpeakerVolume(&volume.currentVolume) != 0) {
                return;
            }
        } else if (adm.MinMicrophoneVolume(&volume.minVolume) != 0 || adm.MaxMicrophoneVolume(&volume.maxVolume) != 0 ||
                   adm.MicrophoneVolume(&volume.currentVolume) != 0) {
            return;
        }
        bool muteAvailable = false;
        if ((speaker ? adm.SpeakerMuteIsAvailable(&muteAvailable) : adm.MicrophoneMuteIsAvailable(&muteAvailable)) != 0) {
            return;
        }
        bool muted = false;
        if (!muteAvailable || (speaker ? adm.SpeakerMute(&muted) : adm.MicrophoneMute(&muted)) != 0) {
            if (speaker) {
                spdlog::warn("Cannot get mute state for current speaker");
            } else {
                spdlog::debug("Cannot get mute state for current microphone");
            }
            muted = false;
        }
        volume.muted = muted;
        auto& last = speaker ? m_lastSpeakerVolume : m_lastMicrophoneVolume;
        if (!last || *last != volume) {
            last = volume;
            callback(volume);
        }
    }();
    postDelayed([speaker](Impl& self) { self.pollVolume(speaker); }, kVolumePollMs);
}

std::optional<std::string> AudioDeviceModule::Impl::parseDefaultDeviceName(const std::string& name)
{
    try {
        if (!m_defaultDeviceNameRegex) {
            m_defaultDeviceNameRegex.emplace("(default:)(.*)", std::regex::ECMAScript);
        }
        std::smatch match;
        if (std::regex_match(name, match, *m_defaultDeviceNameRegex)) {
            return match[2].str();
        }
    } catch (const std::regex_error& error) {
        spdlog::error("On parsing '{}' default audio device name: {} ({})", name, static_cast<unsigned>(error.code()),
                      error.what());
    }
    return std::nullopt;
}

AudioDeviceModule::Impl::DefaultDeviceInfo AudioDeviceModule::Impl::getDefaultDeviceInfo(AudioDeviceType type)
{
    const WebRtcAudioDeviceHelper helper(m_adm.get(), m_defaultDeviceKind);
    auto [id, name] = helper.getDeviceCredentials(m_defaultDeviceKind, type == AudioDeviceType::Microphone);
    DefaultDeviceInfo info;
    info.name = parseDefaultDeviceName(name).value_or(name);
    info.id = std::move(id);
    return info;
}

AudioDeviceModule::Impl::DeviceListEntry AudioDeviceModule::Impl::buildDeviceList(AudioDeviceType type)
{
    const bool recording = type == AudioDeviceType::Microphone;
    const int count = recording ? m_adm->RecordingDevices() : m_adm->PlayoutDevices();
    DeviceListEntry entry;
    if (count <= 0) {
        return entry;
    }
    entry.defaultName = getDefaultDeviceInfo(type).name;
    entry.defaultIndex = m_defaultDeviceKind;
    const WebRtcAudioDeviceHelper helper(m_adm.get(), m_defaultDeviceKind);
    for (int index = 0; index < count; ++index) {
        auto [id, name] = helper.getDeviceCredentials(static_cast<std::uint16_t>(index), recording);
        if (parseDefaultDeviceName(name)) {
            continue; // the platform's default pseudo-device
        }
        entry.indexById[id] = static_cast<std::uint16_t>(index);
        entry.devices.push_back({std::move(id), std::move(name), false});
    }
    return entry;
}

void AudioDeviceModule::Impl::refreshDeviceList(AudioDeviceType type, const std::string& currentId)
{
    DeviceListEntry fresh = buildDeviceList(type);
    const auto stored = m_deviceLists.find(type);
    bool indexChanged = false;
    if (stored != m_deviceLists.end()) {
        const auto before = stored->second.indexById.find(currentId);
        const auto after = fresh.indexById.find(currentId);
        indexChanged =
            before != stored->second.indexById.end() && after != fresh.indexById.end() && before->second != after->second;
        if (fresh.devices == stored->second.devices) {
            if (indexChanged) {
                stored->second.indexById = fresh.indexById;
                spdlog::info("Setting previously selected {} id=\"{}\" again because its index was changed.",
                             speakerOrMicrophone(type), currentId);
                selectDevice(type, currentId);
            }
            return;
        }
    }
    DeviceListEntry& entry = m_deviceLists[type];
    entry.devices = std::move(fresh.devices);
    entry.indexById = std::move(fresh.indexById);
    entry.defaultName = std::move(fresh.defaultName);
    if (indexChanged) {
        spdlog::info("Setting previously selected {} id=\"{}\" again because its index was changed.", speakerOrMicrophone(type),
                     currentId);
        selectDevice(type, currentId);
    }
    DeviceList list;
    list.reserve(entry.devices.size() + 1);
    list.push_back({kDefaultId, entry.defaultName, false});
    list.insert(list.end(), entry.devices.begin(), entry.devices.end());
    if (m_deviceListCallback) {
        m_deviceListCallback(type, std::move(list));
    }
}

void AudioDeviceModule::Impl::pollDeviceLists()
{
    if (m_stopped || !m_deviceListCallback || !m_adm) {
        return;
    }
    refreshDeviceList(AudioDeviceType::Microphone, m_currentMicrophoneId);
    refreshDeviceList(AudioDeviceType::Speaker, m_currentSpeakerId);
    postDelayed([](Impl& self) { self.pollDeviceLists(); }, kDevicePollMs);
}

void AudioDeviceModule::Impl::checkDefaultDevice(AudioDeviceType type)
{
    const DefaultDeviceInfo info = getDefaultDeviceInfo(type);
    if (info.id.empty()) {
        spdlog::warn("AudioDeviceModule::Impl detects default device {} without id {}, probably system error",
                     speakerOrMicrophone(type), info.name);
        return;
    }
    const auto stored = m_deviceLists.find(type);
    if (stored != m_deviceLists.end() && stored->second.defaultId == info.id) {
        return;
    }
    spdlog::debug("AudioDeviceModule::Impl detects default {} device change to {}", speakerOrMicrophone(type), info.id);
    const std::string& currentId = type == AudioDeviceType::Microphone ? m_currentMicrophoneId : m_currentSpeakerId;
    if (currentId == kDefaultId) {
        spdlog::debug("AudioDeviceModule::Impl re-sets default {} device to {}", speakerOrMicrophone(type), info.id);
        selectDevice(type, kDefaultId);
    }
    DeviceListEntry& entry = m_deviceLists[type];
    entry.defaultName = info.name;
    entry.defaultId = info.id;
    if (m_defaultDeviceCallback) {
        m_defaultDeviceCallback(type, info.name);
    }
}

void AudioDeviceModule::Impl::pollDefaultDevices()
{
    if (m_stopped || !m_defaultDeviceCallback || !m_adm) {
        return;
    }
    checkDefaultDevice(AudioDeviceType::Microphone);
    checkDefaultDevice(AudioDeviceType::Speaker);
    postDelayed([](Impl& self) { self.pollDefaultDevices(); }, kDevicePollMs);
}

// ---- the handle ----------------------------------------------------------------------------------

AudioDeviceModule::AudioDeviceModule(std::shared_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

AudioDeviceModule::~AudioDeviceModule() = default;

void AudioDeviceModule::subscribeToDefaultDeviceChange(DefaultDeviceCallback callback)
{
    m_impl->subscribeToDefaultDeviceChange(std::move(callback));
}
void AudioDeviceModule::subscribeToDeviceList(DeviceListCallback callback) { m_impl->subscribeToDeviceList(std::move(callback)); }
void AudioDeviceModule::setDevice(AudioDeviceType type, std::string id) { m_impl->setDevice(type, std::move(id)); }
void AudioDeviceModule::subscribeToSpeakerVolume(VolumeCallback callback)
{
    m_impl->subscribeToSpeakerVolume(std::move(callback));
}
void AudioDeviceModule::subscribeToMicrophoneVolume(VolumeCallback callback)
{
    m_impl->subscribeToMicrophoneVolume(std::move(callback));
}
void AudioDeviceModule::setSpeakerVolume(Volume volume) { m_impl->setSpeakerVolume(volume); }
void AudioDeviceModule::setMicrophoneVolume(Volume volume) { m_impl->setMicrophoneVolume(volume); }
void AudioDeviceModule::stopPlayback() { m_impl->stopPlayback(); }
void AudioDeviceModule::startRecording() { m_impl->startRecording(); }
void AudioDeviceModule::stopRecording() { m_impl->stopRecording(); }
void AudioDeviceModule::subscribeToMicrophoneLevel(MicrophoneLevelCallback callback)
{
    m_impl->subscribeToMicrophoneLevel(std::move(callback));
}
void AudioDeviceModule::unsubscribeFromMicrophoneLevel() { m_impl->unsubscribeFromMicrophoneLevel(); }
void AudioDeviceModule::resetSubscriptions() { m_impl->resetSubscriptions(); }
void AudioDeviceModule::startPlayback(std::shared_ptr<transport::AudioChunkAdaptiveProvider> source)
{
    m_impl->startPlayback(std::move(source));
}

} // namespace calls

#include "pulse_audio_device_module.h"

#include <spdlog/spdlog.h>

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace rurud_webrtc::pulse {

namespace {

using namespace std::chrono_literals;

constexpr auto kOperationTimeout = 2s;
constexpr size_t kFramesPer10Ms = PulseAudioDeviceModule::kSampleRate / 100;
constexpr auto kIdleWait = 20ms;
// What the server buffers ahead of playout: enough to ride over scheduling hiccups, short enough
// for a call.
constexpr size_t kPlayoutTargetMs = 40;
constexpr const char* kDefaultPrefix = "default: ";

void copyText(char* destination, size_t size, const std::string& text)
{
    std::memset(destination, 0, size);
    std::memcpy(destination, text.data(), std::min(text.size(), size - 1));
}

uint32_t averageVolume(const pa_cvolume& volume)
{
    if (volume.channels == 0) {
        return 0;
    }
    uint64_t sum = 0;
    for (unsigned i = 0; i < volume.channels; ++i) {
        sum += volume.values[i];
    }
    return static_cast<uint32_t>(sum / volume.channels);
}

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

} // namespace

// The mainloop lock, for the threads that are not the mainloop's own.
class PulseAudioDeviceModule::Lock {
public:
    explicit Lock(const PulseAudioDeviceModule& module)
        : m_module(module)
    {
        m_module.m_pa.pa_threaded_mainloop_lock(m_module.m_mainloop);
    }
    ~Lock() { m_module.m_pa.pa_threaded_mainloop_unlock(m_module.m_mainloop); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    const PulseAudioDeviceModule& m_module;
};

PulseAudioDeviceModule::PulseAudioDeviceModule(webrtc::TaskQueueFactory* taskQueueFactory, std::string library,
                                               std::string server)
    : m_library(std::move(library))
    , m_server(std::move(server))
    , m_buffer(taskQueueFactory)
{
    m_playout.playout = true;
    m_recording.playout = false;
}

PulseAudioDeviceModule::~PulseAudioDeviceModule() { Terminate(); }

int32_t PulseAudioDeviceModule::ActiveAudioLayer(AudioLayer* audioLayer) const
{
    *audioLayer = kLinuxPulseAudio;
    return 0;
}

int32_t PulseAudioDeviceModule::RegisterAudioCallback(webrtc::AudioTransport* audioCallback)
{
    std::lock_guard guard(m_apiMutex);
    return m_buffer.RegisterAudioCallback(audioCallback);
}

int32_t PulseAudioDeviceModule::Init()
{
    std::lock_guard guard(m_apiMutex);
    if (m_initialized) {
        return 0;
    }
    std::string error;
    if (!m_pa.load(m_library, error)) {
        spdlog::error("PulseAudioDeviceModule::Init(): cannot load {}: {}", m_library, error);
        return -1;
    }
    m_mainloop = m_pa.pa_threaded_mainloop_new();
    if (m_mainloop == nullptr) {
        spdlog::error("PulseAudioDeviceModule::Init(): cannot create the mainloop");
        shutDownServer();
        return -1;
    }
    m_context = m_pa.pa_context_new(m_pa.pa_threaded_mainloop_get_api(m_mainloop), "rudiv calls");
    if (m_context == nullptr) {
        spdlog::error("PulseAudioDeviceModule::Init(): cannot create the context");
        shutDownServer();
        return -1;
    }
    m_pa.pa_context_set_state_callback(m_context, &onContextState, this);
    m_pa.pa_context_set_subscribe_callback(m_context, &onSubscription, this);
    if (m_pa.pa_threaded_mainloop_start(m_mainloop) < 0) {
        spdlog::error("PulseAudioDeviceModule::Init(): cannot start the mainloop");
        shutDownServer();
        return -1;
    }

    bool ready = false;
    {
        Lock lock(*this);
        // Never start a server of our own: no server means no PulseAudio.
        if (m_pa.pa_context_connect(m_context, m_server.empty() ? nullptr : m_server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >=
            0) {
            waitUntil([&] {
                const auto state = m_pa.pa_context_get_state(m_context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            });
        }
        ready = m_pa.pa_context_get_state(m_context) == PA_CONTEXT_READY;
        if (ready) {
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                                  PA_SUBSCRIPTION_MASK_SERVER);
            ready = waitFor(m_pa.pa_context_subscribe(m_context, mask, &onSuccess, this));
        }
        if (ready) {
            requestServerInfo();
            requestSinks();
            requestSources();
            ready = waitUntil([&] { return m_serverInfoKnown && m_listsReceived >= 2; });
        }
        if (!ready) {
            spdlog::error("PulseAudioDeviceModule::Init(): cannot connect to the sound server: {}", lastError());
        }
    }
    if (!ready) {
        shutDownServer();
        return -1;
    }
    m_initialized = true;
    spdlog::info("PulseAudioDeviceModule::Init(): connected, {} sinks, {} sources", m_devices.sinks.size(),
                 m_devices.sources.size());
    return 0;
}

int32_t PulseAudioDeviceModule::Terminate()
{
    std::lock_guard guard(m_apiMutex);
    if (!m_initialized && !m_pa.loaded()) {
        return 0;
    }
    stopDirection(m_playout);
    stopDirection(m_recording);
    m_playout.initialized = m_recording.initialized = false;
    m_playout.deviceInitialized = m_recording.deviceInitialized = false;
    shutDownServer();
    m_initialized = false;
    return 0;
}

void PulseAudioDeviceModule::shutDownServer()
{
    if (m_mainloop != nullptr) {
        m_pa.pa_threaded_mainloop_stop(m_mainloop);
    }
    if (m_context != nullptr) {
        m_pa.pa_context_set_state_callback(m_context, nullptr, nullptr);
        m_pa.pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        m_pa.pa_context_disconnect(m_context);
        m_pa.pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_mainloop != nullptr) {
        m_pa.pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
    }
    m_requests.clear();
    m_devices = {};
    m_serverInfoKnown = false;
    m_listsReceived = 0;
    m_pa.unload();
}

bool PulseAudioDeviceModule::Initialized() const
{
    std::lock_guard guard(m_apiMutex);
    return m_initialized;
}

// ---- mainloop side -------------------------------------------------------------------------------

void PulseAudioDeviceModule::signal() { m_pa.pa_threaded_mainloop_signal(m_mainloop, 0); }

void PulseAudioDeviceModule::onContextState(pa_context*, void* self)
{
    static_cast<PulseAudioDeviceModule*>(self)->signal();
    // A dead server also ends the streams; their own state callbacks wake the audio threads.
}

void PulseAudioDeviceModule::onSuccess(pa_context*, int, void* self) { static_cast<PulseAudioDeviceModule*>(self)->signal(); }

void PulseAudioDeviceModule::onSubscription(pa_context*, pa_subscription_event_type_t event, uint32_t, void* self)
{
    auto& module = *static_cast<PulseAudioDeviceModule*>(self);
    switch (event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        module.requestSinks();
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        module.requestSources();
        break;
    case PA_SUBSCRIPTION_EVENT_SERVER:
        module.requestServerInfo();
        break;
    default:
        break;
    }
}

void PulseAudioDeviceModule::requestServerInfo()
{
    if (auto* operation = m_pa.pa_context_get_server_info(m_context, &onServerInfo, this)) {
        m_pa.pa_operation_unref(operation);
    }
}

void PulseAudioDeviceModule::onServerInfo(pa_context*, const pa_server_info* info, void* self)
{
    auto& module = *static_cast<PulseAudioDeviceModule*>(self);
    if (info != nullptr) {
        module.m_devices.defaultSink = orEmpty(info->default_sink_name);
        module.m_devices.defaultSource = orEmpty(info->default_source_name);
    }
    module.m_serverInfoKnown = true;
    module.signal();
}

void PulseAudioDeviceModule::requestSinks()
{
    auto request = std::make_unique<ListRequest>();
    request->self = this;
    if (auto* operation = m_pa.pa_context_get_sink_info_list(m_context, &onSinkInfo, request.get())) {
        m_pa.pa_operation_unref(operation);
        m_requests.push_back(std::move(request));
    }
}

void PulseAudioDeviceModule::requestSources()
{
    auto request = std::make_unique<ListRequest>();
    request->self = this;
    if (auto* operation = m_pa.pa_context_get_source_info_list(m_context, &onSourceInfo, request.get())) {
        m_pa.pa_operation_unref(operation);
        m_requests.push_back(std::move(request));
    }
}

void PulseAudioDeviceModule::onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* request = static_cast<ListRequest*>(data);
    if (eol != 0) {
        request->self->finishList(request, true);
        return;
    }
    request->devices.push_back({orEmpty(info->name), orEmpty(info->description), info->channel_map.channels,
                                averageVolume(info->volume), info->mute != 0});
}

void PulseAudioDeviceModule::onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* request = static_cast<ListRequest*>(data);
    if (eol != 0) {
        request->self->finishList(request, false);
        return;
    }
    // A monitor is what a sink plays, not a microphone.
    if (info->monitor_of_sink != PA_INVALID_INDEX) {
        return;
    }
    request->devices.push_back({orEmpty(info->name), orEmpty(info->description), info->channel_map.channels,
                                averageVolume(info->volume), info->mute != 0});
}

void PulseAudioDeviceModule::finishList(ListRequest* request, bool sinks)
{
    (sinks ? m_devices.sinks : m_devices.sources) = std::move(request->devices);
    std::erase_if(m_requests, [request](const auto& kept) { return kept.get() == request; });
    ++m_listsReceived;
    signal();
}

bool PulseAudioDeviceModule::contextReady() const
{
    return m_context != nullptr && m_pa.pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

std::string PulseAudioDeviceModule::lastError() const
{
    if (m_context == nullptr) {
        return "no context";
    }
    return orEmpty(m_pa.pa_strerror(m_pa.pa_context_errno(m_context)));
}

template <class Done>
bool PulseAudioDeviceModule::waitUntil(Done done)
{
    // A timer on the mainloop wakes this wait when the server does not answer.
    struct Deadline {
        PulseAudioDeviceModule* self;
        bool passed = false;
    } deadline{this};
    timeval when{};
    gettimeofday(&when, nullptr);
    when.tv_sec += std::chrono::duration_cast<std::chrono::seconds>(kOperationTimeout).count();
    pa_mainloop_api* api = m_pa.pa_threaded_mainloop_get_api(m_mainloop);
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* reached = static_cast<Deadline*>(data);
            reached->passed = true;
            reached->self->signal();
        },
        &deadline);
    bool result = false;
    while (true) {
        if (done()) {
            result = true;
            break;
        }
        if (deadline.passed || !PA_CONTEXT_IS_GOOD(m_pa.pa_context_get_state(m_context))) {
            break;
        }
        m_pa.pa_threaded_mainloop_wait(m_mainloop);
    }
    api->time_free(timer);
    return result;
}

bool PulseAudioDeviceModule::waitFor(pa_operation* operation)
{
    if (operation == nullptr) {
        return false;
    }
    const bool finished = waitUntil([&] { return m_pa.pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    const bool done = finished && m_pa.pa_operation_get_state(operation) == PA_OPERATION_DONE;
    m_pa.pa_operation_unref(operation);
    return done;
}

// ---- devices -------------------------------------------------------------------------------------

int16_t PulseAudioDeviceModule::deviceCount(bool playout)
{
    std::lock_guard guard(m_apiMutex);
    if (!m_initialized) {
        return -1;
    }
    Lock lock(*this);
    const auto& list = playout ? m_devices.sinks : m_devices.sources;
    return static_cast<int16_t>(std::min<size_t>(list.size() + 1, INT16_MAX));
}

int16_t PulseAudioDeviceModule::PlayoutDevices() { return deviceCount(true); }
int16_t PulseAudioDeviceModule::RecordingDevices() { return deviceCount(false); }

int32_t PulseAudioDeviceModule::deviceName(bool playout, uint16_t index, char* name, char* guid)
{
    std::lock_guard guard(m_apiMutex);
    if (!m_initialized || name == nullptr) {
        return -1;
    }
    Lock lock(*this);
    const auto& list = playout ? m_devices.sinks : m_devices.sources;
    std::string text;
    std::string id;
    if (index == 0) {
        // The pseudo-device that follows the server's default.
        id = playout ? m_devices.defaultSink : m_devices.defaultSource;
        const auto found = std::find_if(list.begin(), list.end(), [&](const Device& device) { return device.name == id; });
        text = kDefaultPrefix + (found != list.end() ? found->description : id);
    } else if (index <= list.size()) {
        text = list[index - 1].description;
        id = list[index - 1].name;
    } else {
        return -1;
    }
    copyText(name, webrtc::kAdmMaxDeviceNameSize, text);
    if (guid != nullptr) {
        copyText(guid, webrtc::kAdmMaxGuidSize, id);
    }
    return 0;
}

int32_t PulseAudioDeviceModule::PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                                  char guid[webrtc::kAdmMaxGuidSize])
{
    return deviceName(true, index, name, guid);
}

int32_t PulseAudioDeviceModule::RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                                    char guid[webrtc::kAdmMaxGuidSize])
{
    return deviceName(false, index, name, guid);
}

int32_t PulseAudioDeviceModule::setDevice(Direction& direction, uint16_t index)
{
    std::lock_guard guard(m_apiMutex);
    if (!m_initialized || direction.active) {
        return -1;
    }
    {
        Lock lock(*this);
        const auto& list = direction.playout ? m_devices.sinks : m_devices.sources;
        if (index > list.size()) {
            return -1;
        }
    }
    direction.deviceIndex = index;
    direction.deviceSet = true;
    direction.initialized = false;
    return 0;
}

int32_t PulseAudioDeviceModule::SetPlayoutDevice(uint16_t index) { return setDevice(m_playout, index); }
int32_t PulseAudioDeviceModule::SetRecordingDevice(uint16_t index) { return setDevice(m_recording, index); }
int32_t PulseAudioDeviceModule::SetPlayoutDevice(WindowsDeviceType) { return setDevice(m_playout, 0); }
int32_t PulseAudioDeviceModule::SetRecordingDevice(WindowsDeviceType) { return setDevice(m_recording, 0); }

std::string PulseAudioDeviceModule::deviceNameFor(const Direction& direction) const
{
    const auto& list = direction.playout ? m_devices.sinks : m_devices.sources;
    if (direction.deviceIndex == 0 || direction.deviceIndex > list.size()) {
        return {};
    }
    return list[direction.deviceIndex - 1].name;
}

std::optional<PulseAudioDeviceModule::Device> PulseAudioDeviceModule::currentDevice(const Direction& direction) const
{
    const auto& list = direction.playout ? m_devices.sinks : m_devices.sources;
    std::string name = deviceNameFor(direction);
    if (name.empty()) {
        name = direction.playout ? m_devices.defaultSink : m_devices.defaultSource;
    }
    const auto found = std::find_if(list.begin(), list.end(), [&](const Device& device) { return device.name == name; });
    if (found == list.end()) {
        return std::nullopt;
    }
    return *found;
}

// ---- streams -------------------------------------------------------------------------------------

int32_t PulseAudioDeviceModule::PlayoutIsAvailable(bool* isAvailable) { return available(isAvailable); }
int32_t PulseAudioDeviceModule::RecordingIsAvailable(bool* isAvailable) { return available(isAvailable); }

int32_t PulseAudioDeviceModule::initDirection(Direction& direction)
{
    std::lock_guard guard(m_apiMutex);
    if (!m_initialized || direction.active) {
        return -1;
    }
    if (direction.playout) {
        m_buffer.SetPlayoutSampleRate(kSampleRate);
        m_buffer.SetPlayoutChannels(direction.channels);
    } else {
        m_buffer.SetRecordingSampleRate(kSampleRate);
        m_buffer.SetRecordingChannels(direction.channels);
    }
    direction.initialized = true;
    return 0;
}

int32_t PulseAudioDeviceModule::InitPlayout() { return initDirection(m_playout); }
int32_t PulseAudioDeviceModule::InitRecording() { return initDirection(m_recording); }

bool PulseAudioDeviceModule::PlayoutIsInitialized() const
{
    std::lock_guard guard(m_apiMutex);
    return m_playout.initialized;
}

bool PulseAudioDeviceModule::RecordingIsInitialized() const
{
    std::lock_guard guard(m_apiMutex);
    return m_recording.initialized;
}

void PulseAudioDeviceModule::onStreamState(pa_stream*, void* data)
{
    auto& direction = *static_cast<Direction*>(data);
    direction.wake.release();
}

void PulseAudioDeviceModule::onStreamRequest(pa_stream*, size_t, void* data)
{
    // Only wakes the audio thread: nothing waits inside a libpulse callback.
    static_cast<Direction*>(data)->wake.release();
}

int32_t PulseAudioDeviceModule::startDirection(Direction& direction)
{
    std::lock_guard guard(m_apiMutex);
    if (!m_initialized || !direction.initialized) {
        return -1;
    }
    if (direction.active) {
        return 0;
    }
    const size_t frameBytes = direction.channels * sizeof(int16_t);
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kSampleRate, static_cast<uint8_t>(direction.channels)};
    bool ready = false;
    {
        Lock lock(*this);
        direction.stream = m_pa.pa_stream_new(m_context, direction.playout ? "rudiv playout" : "rudiv recording", &spec, nullptr);
        if (direction.stream == nullptr) {
            spdlog::error("PulseAudioDeviceModule: cannot create the {} stream: {}", direction.playout ? "playout" : "recording",
                          lastError());
            return -1;
        }
        m_pa.pa_stream_set_state_callback(direction.stream, &onStreamState, &direction);
        const std::string device = deviceNameFor(direction);
        const char* deviceName = device.empty() ? nullptr : device.c_str();
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY);
        int connected = -1;
        if (direction.playout) {
            pa_buffer_attr attributes{};
            attributes.maxlength = static_cast<uint32_t>(-1);
            attributes.tlength = static_cast<uint32_t>(kPlayoutTargetMs * kFramesPer10Ms / 10 * frameBytes);
            attributes.prebuf = static_cast<uint32_t>(-1);
            attributes.minreq = static_cast<uint32_t>(kFramesPer10Ms * frameBytes);
            attributes.fragsize = static_cast<uint32_t>(-1);
            m_pa.pa_stream_set_write_callback(direction.stream, &onStreamRequest, &direction);
            connected = m_pa.pa_stream_connect_playback(direction.stream, deviceName, &attributes, flags, nullptr, nullptr);
        } else {
            pa_buffer_attr attributes{};
            attributes.maxlength = static_cast<uint32_t>(-1);
            attributes.tlength = static_cast<uint32_t>(-1);
            attributes.prebuf = static_cast<uint32_t>(-1);
            attributes.minreq = static_cast<uint32_t>(-1);
            attributes.fragsize = static_cast<uint32_t>(kFramesPer10Ms * frameBytes);
            m_pa.pa_stream_set_read_callback(direction.stream, &onStreamRequest, &direction);
            connected = m_pa.pa_stream_connect_record(direction.stream, deviceName, &attributes, flags);
        }
        if (connected >= 0) {
            // Stream state changes do not signal the mainloop, so poll the state with short waits.
            const auto until = std::chrono::steady_clock::now() + kOperationTimeout;
            while (std::chrono::steady_clock::now() < until) {
                const auto state = m_pa.pa_stream_get_state(direction.stream);
                if (state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state)) {
                    break;
                }
                m_pa.pa_threaded_mainloop_unlock(m_mainloop);
                (void)direction.wake.try_acquire_for(kIdleWait);
                m_pa.pa_threaded_mainloop_lock(m_mainloop);
            }
            ready = m_pa.pa_stream_get_state(direction.stream) == PA_STREAM_READY;
        }
        if (!ready) {
            spdlog::error("PulseAudioDeviceModule: cannot connect the {} stream to '{}': {}",
                          direction.playout ? "playout" : "recording", device.empty() ? "default" : device, lastError());
            m_pa.pa_stream_set_state_callback(direction.stream, nullptr, nullptr);
            m_pa.pa_stream_set_write_callback(direction.stream, nullptr, nullptr);
            m_pa.pa_stream_set_read_callback(direction.stream, nullptr, nullptr);
            m_pa.pa_stream_disconnect(direction.stream);
            m_pa.pa_stream_unref(direction.stream);
            direction.stream = nullptr;
            return -1;
        }
    }
    direction.ended = false;
    direction.stopping = false;
    direction.active = true;
    if (direction.playout) {
        m_buffer.StartPlayout();
        direction.thread = std::thread([this] { runPlayout(); });
    } else {
        m_buffer.StartRecording();
        direction.thread = std::thread([this] { runRecording(); });
    }
    return 0;
}

int32_t PulseAudioDeviceModule::stopDirection(Direction& direction)
{
    std::lock_guard guard(m_apiMutex);
    if (!direction.active) {
        return 0;
    }
    direction.stopping = true;
    direction.wake.release();
    if (direction.thread.joinable()) {
        direction.thread.join();
    }
    {
        Lock lock(*this);
        if (direction.stream != nullptr) {
            m_pa.pa_stream_set_state_callback(direction.stream, nullptr, nullptr);
            m_pa.pa_stream_set_write_callback(direction.stream, nullptr, nullptr);
            m_pa.pa_stream_set_read_callback(direction.stream, nullptr, nullptr);
            m_pa.pa_stream_disconnect(direction.stream);
            m_pa.pa_stream_unref(direction.stream);
            direction.stream = nullptr;
        }
    }
    if (direction.playout) {
        m_buffer.StopPlayout();
    } else {
        m_buffer.StopRecording();
    }
    direction.active = false;
    // A stream that ended on its own leaves the direction to be initialised again.
    direction.initialized = direction.initialized && !direction.ended;
    return 0;
}

int32_t PulseAudioDeviceModule::StartPlayout() { return startDirection(m_playout); }
int32_t PulseAudioDeviceModule::StopPlayout() { return stopDirection(m_playout); }
int32_t PulseAudioDeviceModule::StartRecording() { return startDirection(m_recording); }
int32_t PulseAudioDeviceModule::StopRecording() { return stopDirection(m_recording); }

bool PulseAudioDeviceModule::Playing() const { return m_playout.active && !m_playout.ended; }
bool PulseAudioDeviceModule::Recording() const { return m_recording.active && !m_recording.ended; }

void PulseAudioDeviceModule::reportStreamEnd(Direction& direction, pa_stream_state_t state)
{
    direction.ended = true;
    spdlog::error("PulseAudioDeviceModule: the {} stream ended ({}): {}", direction.playout ? "playout" : "recording",
                  state == PA_STREAM_FAILED ? "failed" : "terminated", lastError());
}

int PulseAudioDeviceModule::latencyMs(pa_stream* stream)
{
    pa_usec_t latency = 0;
    int negative = 0;
    if (m_pa.pa_stream_get_latency(stream, &latency, &negative) != 0 || negative != 0) {
        return 0;
    }
    return static_cast<int>(latency / 1000);
}

void PulseAudioDeviceModule::runPlayout()
{
    Direction& direction = m_playout;
    const size_t blockBytes = kFramesPer10Ms * direction.channels * sizeof(int16_t);
    std::vector<int16_t> block(kFramesPer10Ms * direction.channels);
    while (!direction.stopping) {
        size_t writable = 0;
        {
            Lock lock(*this);
            const auto state = m_pa.pa_stream_get_state(direction.stream);
            if (state != PA_STREAM_READY) {
                reportStreamEnd(direction, state);
                return;
            }
            writable = m_pa.pa_stream_writable_size(direction.stream);
            m_playDelayMs = latencyMs(direction.stream);
        }
        if (writable == static_cast<size_t>(-1)) {
            writable = 0;
        }
        if (writable < blockBytes) {
            (void)direction.wake.try_acquire_for(kIdleWait);
            continue;
        }
        // The audio path runs outside the mainloop lock: the transport may take its time.
        m_buffer.RequestPlayoutData(kFramesPer10Ms);
        m_buffer.GetPlayoutData(block.data());
        Lock lock(*this);
        if (m_pa.pa_stream_write(direction.stream, block.data(), blockBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            reportStreamEnd(direction, m_pa.pa_stream_get_state(direction.stream));
            return;
        }
    }
}

void PulseAudioDeviceModule::runRecording()
{
    Direction& direction = m_recording;
    const size_t blockSamples = kFramesPer10Ms * direction.channels;
    std::vector<int16_t> pending;
    pending.reserve(blockSamples * 16);
    while (!direction.stopping) {
        bool received = false;
        {
            Lock lock(*this);
            const auto state = m_pa.pa_stream_get_state(direction.stream);
            if (state != PA_STREAM_READY) {
                reportStreamEnd(direction, state);
                return;
            }
            const void* data = nullptr;
            size_t bytes = 0;
            while (m_pa.pa_stream_peek(direction.stream, &data, &bytes) == 0 && bytes > 0) {
                const size_t samples = bytes / sizeof(int16_t);
                if (data == nullptr) {
                    pending.insert(pending.end(), samples, 0); // a hole in the stream
                } else {
                    const auto* first = static_cast<const int16_t*>(data);
                    pending.insert(pending.end(), first, first + samples);
                }
                m_pa.pa_stream_drop(direction.stream);
                received = true;
            }
            m_recordDelayMs = latencyMs(direction.stream);
        }
        size_t used = 0;
        while (pending.size() - used >= blockSamples) {
            m_buffer.SetRecordedBuffer(pending.data() + used, kFramesPer10Ms);
            m_buffer.SetVQEData(m_playDelayMs, m_recordDelayMs);
            m_buffer.DeliverRecordedData();
            used += blockSamples;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
        if (!received) {
            (void)direction.wake.try_acquire_for(kIdleWait);
        }
    }
}

int32_t PulseAudioDeviceModule::PlayoutDelay(uint16_t* delayMS) const
{
    *delayMS = static_cast<uint16_t>(std::clamp(m_playDelayMs.load(), 0, 0xffff));
    return 0;
}

// ---- speaker and microphone ----------------------------------------------------------------------

int32_t PulseAudioDeviceModule::InitSpeaker()
{
    std::lock_guard guard(m_apiMutex);
    m_playout.deviceInitialized = m_initialized;
    return m_initialized ? 0 : -1;
}

bool PulseAudioDeviceModule::SpeakerIsInitialized() const
{
    std::lock_guard guard(m_apiMutex);
    return m_playout.deviceInitialized;
}

int32_t PulseAudioDeviceModule::InitMicrophone()
{
    std::lock_guard guard(m_apiMutex);
    m_recording.deviceInitialized = m_initialized;
    return m_initialized ? 0 : -1;
}

bool PulseAudioDeviceModule::MicrophoneIsInitialized() const
{
    std::lock_guard guard(m_apiMutex);
    return m_recording.deviceInitialized;
}

int32_t PulseAudioDeviceModule::readVolume(const Direction& direction, uint32_t* volume) const
{
    std::lock_guard guard(m_apiMutex);
    if (!m_initialized) {
        return -1;
    }
    Lock lock(*this);
    const auto device = currentDevice(direction);
    if (!device) {
        return -1;
    }
    *volume = device->volume;
    return 0;
}

int32_t PulseAudioDeviceModule::readMute(const Direction& direction, bool* muted) const
{
    std::lock_guard guard(m_apiMutex);
    if (!m_initialized) {
        return -1;
    }
    Lock lock(*this);
    const auto device = currentDevice(direction);
    if (!device) {
        return -1;
    }
    *muted = device->muted;
    return 0;
}

int32_t PulseAudioDeviceModule::setVolume(Direction& direction, uint32_t volume)
{
    std::lock_guard guard(m_apiMutex);
    if (!m_initialized || volume > PA_VOLUME_NORM) {
        return -1;
    }
    Lock lock(*this);
    const auto device = currentDevice(direction);
    if (!device || !contextReady()) {
        return -1;
    }
    pa_cvolume levels{};
    levels.channels = static_cast<uint8_t>(std::clamp<uint32_t>(device->channels, 1, PA_CHANNELS_MAX));
    std::fill_n(levels.values, levels.channels, volume);
    auto* operation = direction.playout
        ? m_pa.pa_context_set_sink_volume_by_name(m_context, device->name.c_str(), &levels, &onSuccess, this)
        : m_pa.pa_context_set_source_volume_by_name(m_context, device->name.c_str(), &levels, &onSuccess, this);
    return waitFor(operation) ? 0 : -1;
}

int32_t PulseAudioDeviceModule::setMute(Direction& direction, bool muted)
{
    std::lock_guard guard(m_apiMutex);
    if (!m_initialized) {
        return -1;
    }
    Lock lock(*this);
    const auto device = currentDevice(direction);
    if (!device || !contextReady()) {
        return -1;
    }
    auto* operation = direction.playout
        ? m_pa.pa_context_set_sink_mute_by_name(m_context, device->name.c_str(), muted ? 1 : 0, &onSuccess, this)
        : m_pa.pa_context_set_source_mute_by_name(m_context, device->name.c_str(), muted ? 1 : 0, &onSuccess, this);
    return waitFor(operation) ? 0 : -1;
}

// Both directions have a volume and a mute whenever the server is there; the range is PulseAudio's.
int32_t PulseAudioDeviceModule::available(bool* available) const
{
    *available = Initialized();
    return 0;
}

int32_t PulseAudioDeviceModule::volumeRange(uint32_t* volume, bool maximum)
{
    *volume = maximum ? PA_VOLUME_NORM : PA_VOLUME_MUTED;
    return 0;
}

int32_t PulseAudioDeviceModule::SpeakerVolumeIsAvailable(bool* isAvailable) { return available(isAvailable); }
int32_t PulseAudioDeviceModule::SetSpeakerVolume(uint32_t volume) { return setVolume(m_playout, volume); }
int32_t PulseAudioDeviceModule::SpeakerVolume(uint32_t* volume) const { return readVolume(m_playout, volume); }
int32_t PulseAudioDeviceModule::MaxSpeakerVolume(uint32_t* maxVolume) const { return volumeRange(maxVolume, true); }
int32_t PulseAudioDeviceModule::MinSpeakerVolume(uint32_t* minVolume) const { return volumeRange(minVolume, false); }
int32_t PulseAudioDeviceModule::MicrophoneVolumeIsAvailable(bool* isAvailable) { return available(isAvailable); }
int32_t PulseAudioDeviceModule::SetMicrophoneVolume(uint32_t volume) { return setVolume(m_recording, volume); }
int32_t PulseAudioDeviceModule::MicrophoneVolume(uint32_t* volume) const { return readVolume(m_recording, volume); }
int32_t PulseAudioDeviceModule::MaxMicrophoneVolume(uint32_t* maxVolume) const { return volumeRange(maxVolume, true); }
int32_t PulseAudioDeviceModule::MinMicrophoneVolume(uint32_t* minVolume) const { return volumeRange(minVolume, false); }
int32_t PulseAudioDeviceModule::SpeakerMuteIsAvailable(bool* isAvailable) { return available(isAvailable); }
int32_t PulseAudioDeviceModule::SetSpeakerMute(bool enable) { return setMute(m_playout, enable); }
int32_t PulseAudioDeviceModule::SpeakerMute(bool* enabled) const { return readMute(m_playout, enabled); }
int32_t PulseAudioDeviceModule::MicrophoneMuteIsAvailable(bool* isAvailable) { return available(isAvailable); }
int32_t PulseAudioDeviceModule::SetMicrophoneMute(bool enable) { return setMute(m_recording, enable); }
int32_t PulseAudioDeviceModule::MicrophoneMute(bool* enabled) const { return readMute(m_recording, enabled); }

// ---- channels ------------------------------------------------------------------------------------

int32_t PulseAudioDeviceModule::StereoPlayoutIsAvailable(bool* available) const
{
    *available = true;
    return 0;
}

int32_t PulseAudioDeviceModule::SetStereoPlayout(bool enable)
{
    std::lock_guard guard(m_apiMutex);
    if (m_playout.active) {
        return -1;
    }
    m_playout.channels = enable ? 2 : 1;
    m_buffer.SetPlayoutChannels(m_playout.channels);
    return 0;
}

int32_t PulseAudioDeviceModule::StereoPlayout(bool* enabled) const
{
    std::lock_guard guard(m_apiMutex);
    *enabled = m_playout.channels == 2;
    return 0;
}

int32_t PulseAudioDeviceModule::StereoRecordingIsAvailable(bool* available) const
{
    *available = true;
    return 0;
}

int32_t PulseAudioDeviceModule::SetStereoRecording(bool enable)
{
    std::lock_guard guard(m_apiMutex);
    if (m_recording.active) {
        return -1;
    }
    m_recording.channels = enable ? 2 : 1;
    m_buffer.SetRecordingChannels(m_recording.channels);
    return 0;
}

int32_t PulseAudioDeviceModule::StereoRecording(bool* enabled) const
{
    std::lock_guard guard(m_apiMutex);
    *enabled = m_recording.channels == 2;
    return 0;
}

} // namespace rurud_webrtc::pulse

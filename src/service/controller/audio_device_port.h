#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The audio device manager as the application controller uses it. The manager lives in its own
// module; an adapter binds it to this view.
namespace Controllers {

// 0 is the speaker, 1 the microphone; any other value counts as the speaker.
enum class AudioDeviceType : std::int32_t { SPEAKER = 0, MICROPHONE = 1 };

// One audio device as the selector lists it.
struct AudioDeviceInfo {
    std::string id;
    std::string name;
    bool is_active = false;
    bool is_ejected = false;
    bool is_preferred = false;

    bool isEmpty() const { return id.empty() || name.empty(); }
};

// Keeps the device lists and the active device of each type. Lives on the main thread.
class IAudioDeviceSelector : public QObject {
    Q_OBJECT

public:
    // Microphones for the microphone type, speakers for any other.
    virtual std::vector<AudioDeviceInfo> getDevices(AudioDeviceType type) const = 0;
    // Activates the device and announces it with gotDeviceChanged; an unknown or ejected device is
    // refused.
    virtual void selectDevice(AudioDeviceType type, const std::string& deviceId) = 0;

Q_SIGNALS:
    void gotDeviceListUpdated(Controllers::AudioDeviceType type, bool useStrategy);
    void gotDeviceChanged(Controllers::AudioDeviceType type, std::string deviceId, std::string name);
    void gotDefaultDeviceChanged(Controllers::AudioDeviceType type);
};

class IAudioDeviceManager {
public:
    virtual ~IAudioDeviceManager() = default;
    // Stores the platform audio-unit switch in the manager's settings when it differs.
    virtual void setAudioUnitMacEnabled(bool enabled) = 0;
    // Not alive before the manager has initialised its selector.
    virtual std::weak_ptr<IAudioDeviceSelector> getSelector() const { return {}; }
};

} // namespace Controllers

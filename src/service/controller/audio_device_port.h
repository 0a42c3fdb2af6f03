#pragma once

// The audio device manager as the application controller uses it. The manager lives in its own
// module; an adapter binds it to this view.
namespace Controllers {

class IAudioDeviceManager {
public:
    virtual ~IAudioDeviceManager() = default;
    // Stores the platform audio-unit switch in the manager's settings when it differs.
    virtual void setAudioUnitMacEnabled(bool enabled) = 0;
};

}  // namespace Controllers

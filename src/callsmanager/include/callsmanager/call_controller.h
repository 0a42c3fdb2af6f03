#pragma once

// What the messenger asks of the calls service during a call: the call window, the tile view and
// its page, the hand, media and devices, diagnostics reports and settings.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "callsmanager/contact_id.h"
#include "callsmanager/flags.h"
#include "callsmanager/sdk_params.h"
#include "callsmanager/types.h"
#include "platform/export.h"

namespace OvTypes::Calls {

enum class ViewMode : std::int32_t {
    Speaker = 0,
    Grid = 1,
};

enum class HandState : std::int32_t {
    Lowered = 0,
    Raised = 1,
};

// The user's media at a glance.
struct MediaDevicesState {
    bool microOn = false;
    std::optional<std::string> microId;
    bool cameraOn = false;
    std::optional<std::string> cameraId;
    std::optional<std::string> speakerId;
    std::uint32_t volumeLevel = 0;
    std::optional<std::string> displayId;
    std::optional<DisplayMode> displayMode;
    bool screencastOn = false;
};

} // namespace OvTypes::Calls

namespace Calls {

enum class WindowState : std::int32_t {
    Hidden = 0,
    Shown = 1,
};

class RUDIV_EXPORT ICallWindowStateObserver {
public:
    virtual ~ICallWindowStateObserver() = default;
    virtual void onCallWindowStateChanged(WindowState state) = 0;
};

class RUDIV_EXPORT ICallWindowStateProvider {
public:
    virtual ~ICallWindowStateProvider() = default;
    // Tells the observer the current state at once, then every change.
    virtual void attachCallWindowStateObserver(std::weak_ptr<ICallWindowStateObserver> observer) = 0;
    virtual void detachCallWindowStateObserver(std::weak_ptr<ICallWindowStateObserver> observer) = 0;
    virtual WindowState getWindowState() const = 0;
};

class RUDIV_EXPORT ICallWindowController : public ICallWindowStateProvider {
public:
    // `reqId` names the call request whose window is meant.
    virtual void hideWindow(std::string reqId) = 0;
    virtual void showWindow(std::string reqId) = 0;
    // Shows the window without taking the focus from the messenger.
    virtual void delegateShowWindow(std::string reqId) = 0;
};

enum class MediaSettingKind : std::int32_t {
    MicroOn = 0,
    CameraOn = 1,
    ScreencastOn = 2,
    Micro = 3,
    Camera = 4,
    Speaker = 5,
    Display = 6,
    DisplayMode = 7,
    VolumeLevel = 8,
};

struct MediaSetting {
    MediaSettingKind kind = MediaSettingKind::MicroOn;
    // bool for the three switches, a device id for the four devices.
    std::variant<bool, std::string, unsigned int, OvTypes::Calls::DisplayMode> value;
};

using MediaSettingsSpan = std::span<const MediaSetting>;

class RUDIV_EXPORT ICallMediaDevicesController {
public:
    virtual ~ICallMediaDevicesController() = default;
    // Returns the id of the request sent, or -1 when nothing was sent.
    virtual std::int64_t changeMediaSettings(std::optional<std::string> callId, MediaSettingsSpan settings) = 0;
    virtual void setDevicesState(std::string callId, OvTypes::Calls::MediaDevicesState state) = 0;
    virtual void setMediaSettings(std::optional<std::string> callId, OvTypes::Calls::MediaDevicesState state) = 0;
};

class RUDIV_EXPORT IHandStateController {
public:
    virtual ~IHandStateController() = default;
    virtual void setHandState(std::string callId, OvTypes::Calls::HandState state) = 0;
};

class RUDIV_EXPORT IViewModeController {
public:
    virtual ~IViewModeController() = default;
    virtual void setViewMode(std::string callId, OvTypes::Calls::ViewMode mode) = 0;
    // `pageIndex` must not be negative.
    virtual void setPageIndexForMode(std::string callId, int pageIndex, OvTypes::Calls::ViewMode mode) = 0;
};

// A file collector of a diagnostics report: files of a folder whose names match a pattern.
struct RegexCollectorSpec {
    std::string name;
    std::string directory;
    std::string pattern;
};

class RUDIV_EXPORT IDiagnosticsController {
public:
    virtual ~IDiagnosticsController() = default;
    virtual void sendDiagnosticsReport(std::optional<std::string> text,
                                       std::optional<std::vector<std::variant<RegexCollectorSpec>>> collectors) = 0;
};

class RUDIV_EXPORT ISettingsController {
public:
    enum class Capability : std::uint32_t {
        AddParticipant = 1,
        P2PRelay = 2,
        WaitForAdmin = 4,
        Hold = 8,
    };

    virtual ~ISettingsController() = default;
    // The callback runs once: result code 0 when the service took the configuration, 3 otherwise.
    virtual void pushSettings(OvTypes::ContactId userId, std::string config, std::function<void(OperationResult)> callback) = 0;
    // The callback runs once with the service's internal parameters, or with an empty text.
    virtual void requestInternalParams(Utilities::Flags<Capability> capabilities, std::function<void(std::string)> callback) = 0;
};

class RUDIV_EXPORT ICallController : public ICallWindowController,
                                     public ICallMediaDevicesController,
                                     public IHandStateController,
                                     public IViewModeController,
                                     public IDiagnosticsController,
                                     public ISettingsController {};

} // namespace Calls

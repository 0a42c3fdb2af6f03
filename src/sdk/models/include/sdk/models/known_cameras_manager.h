#pragma once

#include <QMetaType>
#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "settings/camera_types.h"

Q_DECLARE_METATYPE(SDK::GenericCameraInfo)

namespace Models {

// Remembers which cameras a call saw plugged in and unplugged, announces the first newly plugged
// camera that is not the active one, and announces it again while it is unplugged. A camera
// unplugged and plugged back within 15 s is not news.
class KnownCamerasManager : public QObject {
    Q_OBJECT

public:
    enum class DiffState : std::int32_t { Added = 0, Ejected = 1 };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using ActiveCamera = std::function<SDK::GenericCameraInfo()>;

    static constexpr std::chrono::seconds recentWindow{15};

    // `activeCamera` names the camera the call uses now; `clock` measures the re-plug window.
    explicit KnownCamerasManager(ActiveCamera activeCamera, Clock clock = &std::chrono::steady_clock::now);

    void processCameraDiff(const SDK::GenericCameraInfo& camera, DiffState state);

Q_SIGNALS:
    void gotNewNonSelectedCamera(SDK::GenericCameraInfo cameraInfo);
    void gotEjectionOfRecentlyAddedCamera(SDK::GenericCameraInfo cameraInfo);

private:
    struct Record {
        DiffState state;
        std::chrono::steady_clock::time_point time;
    };

    bool markAdded(const SDK::GenericCameraInfo& camera);
    void enqueueIfNew(const SDK::GenericCameraInfo& camera);
    void markEjected(const SDK::GenericCameraInfo& camera);
    bool isRecentlyEjected(const SDK::GenericCameraInfo& camera) const;
    void purgeExpiredCameras();
    void notifyNextNonSelectedCameraIfPresent();
    void notifyEjectionOfRecentlyAddedCamera();

    ActiveCamera m_activeCamera;
    Clock m_clock;
    // Keyed by device name: cameras that share one are one camera here.
    std::map<std::string, Record> m_recentCameras;
    std::deque<SDK::GenericCameraInfo> m_newNonSelectedCameraQueue;
    bool m_frontCameraNotified = false;
};

} // namespace Models

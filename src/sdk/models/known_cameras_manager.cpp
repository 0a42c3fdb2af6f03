#include "sdk/models/known_cameras_manager.h"

#include <QDebug>

#include "foundation/assert.h"

namespace Models {

KnownCamerasManager::KnownCamerasManager(ActiveCamera activeCamera, Clock clock)
    : m_activeCamera(std::move(activeCamera))
    , m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("KnownCamerasManager"));
}

bool KnownCamerasManager::markAdded(const SDK::GenericCameraInfo& camera)
{
    const auto now = m_clock();
    auto [found, inserted] = m_recentCameras.try_emplace(camera.getDeviceName(), Record{DiffState::Added, now});
    if (inserted) {
        return true;
    }
    Record& record = found->second;
    if (record.state == DiffState::Added || now - record.time < recentWindow) {
        return false;
    }
    record = Record{DiffState::Added, now};
    return true;
}

void KnownCamerasManager::enqueueIfNew(const SDK::GenericCameraInfo& camera)
{
    if (markAdded(camera)) {
        m_newNonSelectedCameraQueue.push_back(camera);
    }
}

void KnownCamerasManager::markEjected(const SDK::GenericCameraInfo& camera)
{
    auto found = m_recentCameras.find(camera.getDeviceName());
    if (found != m_recentCameras.end()) {
        found->second = Record{DiffState::Ejected, m_clock()};
    }
}

bool KnownCamerasManager::isRecentlyEjected(const SDK::GenericCameraInfo& camera) const
{
    auto found = m_recentCameras.find(camera.getDeviceName());
    return found != m_recentCameras.end() && found->second.state == DiffState::Ejected;
}

void KnownCamerasManager::purgeExpiredCameras()
{
    const auto now = m_clock();
    std::erase_if(m_recentCameras, [&](const auto& entry) {
        return entry.second.state == DiffState::Ejected && now - entry.second.time >= recentWindow;
    });
}

void KnownCamerasManager::processCameraDiff(const SDK::GenericCameraInfo& camera, DiffState state)
{
    const bool queueWasEmpty = m_newNonSelectedCameraQueue.empty();
    switch (state) {
    case DiffState::Added:
        if (!camera.isEmpty() && !(camera == m_activeCamera())) {
            enqueueIfNew(camera);
        }
        break;
    case DiffState::Ejected:
        markEjected(camera);
        break;
    default:
        qFatal("Invalid diff state");
    }
    if (queueWasEmpty) {
        notifyNextNonSelectedCameraIfPresent();
    } else {
        notifyEjectionOfRecentlyAddedCamera();
    }
}

void KnownCamerasManager::notifyNextNonSelectedCameraIfPresent()
{
    while (!m_newNonSelectedCameraQueue.empty()) {
        if (m_frontCameraNotified) {
            m_newNonSelectedCameraQueue.pop_front();
            m_frontCameraNotified = false;
            continue;
        }
        m_frontCameraNotified = true;
        // A copy: a receiver may change the queue.
        const SDK::GenericCameraInfo front = m_newNonSelectedCameraQueue.front();
        if (!isRecentlyEjected(front)) {
            Q_EMIT gotNewNonSelectedCamera(front);
            break;
        }
    }
    if (m_newNonSelectedCameraQueue.empty()) {
        purgeExpiredCameras();
    }
}

void KnownCamerasManager::notifyEjectionOfRecentlyAddedCamera()
{
    CALLS_ASSERT(!m_newNonSelectedCameraQueue.empty());
    if (m_newNonSelectedCameraQueue.empty()) {
        return;
    }
    const SDK::GenericCameraInfo front = m_newNonSelectedCameraQueue.front();
    if (isRecentlyEjected(front)) {
        Q_EMIT gotEjectionOfRecentlyAddedCamera(front);
    }
}

} // namespace Models

#pragma once

#include <QObject>

#include <array>
#include <optional>

#include "sdk/adaptor/participant_events.h"

namespace Models {

class SelfParticipantModel;

// Which media the call's admins let the local participant use, as the core last reported it.
class AdminAuthorizedMediaModel : public QObject {
    Q_OBJECT

public:
    using Flags = std::array<bool, 5>;

    AdminAuthorizedMediaModel();

    // The first flags are always news; later ones only when a flag changed.
    void setPermissions(const Flags& flags);
    bool isAudioAuthorized() const { return flag(qcalls::MediaOption::AUDIO); }
    bool isVideoAuthorized() const { return flag(qcalls::MediaOption::VIDEO); }
    bool isScreenSharingAuthorized() const { return flag(qcalls::MediaOption::SCREEN_SHARING); }
    bool isMovieSharingAuthorized() const { return flag(qcalls::MediaOption::MOVIE_SHARING); }

Q_SIGNALS:
    void gotPermissionsUpdated();

private:
    bool flag(qcalls::MediaOption option) const { return m_permissions && (*m_permissions)[static_cast<std::size_t>(option)]; }

    std::optional<Flags> m_permissions;
};

// What the local participant may use, computed on every question.
class SelfMediaPermissionsModel : public QObject {
    Q_OBJECT

public:
    SelfMediaPermissionsModel(SelfParticipantModel* selfParticipantModel, AdminAuthorizedMediaModel* adminAuthorizedMediaModel);

    bool isMicrophoneAllowed() const { return m_adminAuthorizedMediaModel->isAudioAuthorized(); }
    bool isCameraAllowed() const { return m_adminAuthorizedMediaModel->isVideoAuthorized(); }
    bool isScreensharingAllowed() const { return m_adminAuthorizedMediaModel->isScreenSharingAuthorized(); }

Q_SIGNALS:
    void gotPermissionsUpdated();

private:
    SelfParticipantModel* m_selfParticipantModel;
    AdminAuthorizedMediaModel* m_adminAuthorizedMediaModel;
};

} // namespace Models

#include "sdk/models/media_permissions.h"

#include "sdk/models/self_participant_model.h"

namespace Models {

AdminAuthorizedMediaModel::AdminAuthorizedMediaModel() { setObjectName(QStringLiteral("AdminAuthorizedMediaModel")); }

void AdminAuthorizedMediaModel::setPermissions(const Flags& flags)
{
    if (m_permissions && *m_permissions == flags) {
        return;
    }
    m_permissions = flags;
    Q_EMIT gotPermissionsUpdated();
}

SelfMediaPermissionsModel::SelfMediaPermissionsModel(SelfParticipantModel* selfParticipantModel,
                                                     AdminAuthorizedMediaModel* adminAuthorizedMediaModel)
    : m_selfParticipantModel(selfParticipantModel)
    , m_adminAuthorizedMediaModel(adminAuthorizedMediaModel)
{
    connect(m_selfParticipantModel, &SelfParticipantModel::gotEntityTypeChanged, this,
            &SelfMediaPermissionsModel::gotPermissionsUpdated);
    connect(m_adminAuthorizedMediaModel, &AdminAuthorizedMediaModel::gotPermissionsUpdated, this,
            &SelfMediaPermissionsModel::gotPermissionsUpdated);
}

} // namespace Models

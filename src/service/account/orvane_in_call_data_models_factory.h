#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "ipc/ipc_server_adapter.h"
#include "sdk/account/in_call_data_models_factory.h"

namespace account {

// The data models of one call of the messenger's account. Only the participants model does real
// work; the call and edited-names models are not offered.
class OrvaneInCallDataModelsFactoryImpl final : public InCallDataModelsFactory {
    Q_OBJECT

public:
    OrvaneInCallDataModelsFactoryImpl(QString ownerId, QString factoryText, IpcServerAdapter& adapter);

    std::unique_ptr<CallDataModel> createCallDataModel() override;
    std::unique_ptr<ParticipantsDataModel> createParticipantsDataModel() override;
    std::unique_ptr<EditedNamesDataModel> createEditedNamesDataModel() override;
    std::unique_ptr<JoinLinkDataModel> createJoinLinkDataModel() override;
    std::unique_ptr<LiveStreamDataModel> createLiveStreamDataModel(std::int64_t ownerId) override;

private:
    QString m_ownerId;
    QString m_factoryText;
    IpcServerAdapter& m_adapter;
};

} // namespace account

#include "account/orvane_in_call_data_models_factory.h"

#include "sdk/account/account_model_bases.h"
#include "account/account_stubs.h"
#include "account/orvane_live_stream_data_model.h"
#include "account/orvane_participants_data_model.h"

namespace account {

OrvaneInCallDataModelsFactoryImpl::OrvaneInCallDataModelsFactoryImpl(QString ownerId, QString factoryText,
                                                                     IpcServerAdapter& adapter)
    : m_ownerId(std::move(ownerId))
    , m_factoryText(std::move(factoryText))
    , m_adapter(adapter)
{
}

std::unique_ptr<CallDataModel> OrvaneInCallDataModelsFactoryImpl::createCallDataModel() { return nullptr; }

std::unique_ptr<ParticipantsDataModel> OrvaneInCallDataModelsFactoryImpl::createParticipantsDataModel()
{
    return std::make_unique<OrvaneParticipantsDataModelImpl>(this, m_ownerId, m_factoryText, m_adapter);
}

std::unique_ptr<EditedNamesDataModel> OrvaneInCallDataModelsFactoryImpl::createEditedNamesDataModel() { return nullptr; }

std::unique_ptr<JoinLinkDataModel> OrvaneInCallDataModelsFactoryImpl::createJoinLinkDataModel()
{
    return std::make_unique<JoinLinkDataModelStub>(this);
}

std::unique_ptr<LiveStreamDataModel> OrvaneInCallDataModelsFactoryImpl::createLiveStreamDataModel(std::int64_t)
{
    return std::make_unique<OrvaneLiveStreamDataModelImpl>(this);
}

} // namespace account

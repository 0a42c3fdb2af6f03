#include "account/orvane_account_factory.h"

#include "account/account_stubs.h"
#include "account/orvane_account.h"

namespace account {

OrvaneAccountFactoryImpl::OrvaneAccountFactoryImpl(IpcServerAdapter& adapter, const DesktopAppModels::PathManager& pathManager)
    : m_adapter(adapter)
    , m_pathManager(pathManager)
{
}

void OrvaneAccountFactoryImpl::setConfig(std::any) {}

std::unique_ptr<DataModelsRegistry> OrvaneAccountFactoryImpl::createDataModelsRegistry(AccountKey key, QString userId,
                                                                                       bool isAnonym,
                                                                                       Settings::AccountSettings& settings)
{
    return std::make_unique<OrvaneAccountImpl>(settings, std::move(key), isAnonym, std::move(userId), m_pathManager, m_adapter);
}

std::unique_ptr<LoginModel> OrvaneAccountFactoryImpl::createLoginModel() { return std::make_unique<LoginModelStub>(); }

} // namespace account

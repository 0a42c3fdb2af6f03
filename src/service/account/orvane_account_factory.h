#pragma once

#include <any>
#include <memory>

#include "ipc/ipc_server_adapter.h"
#include "sdk/account/account_factory.h"

namespace DesktopAppModels {
class PathManager;
} // namespace DesktopAppModels

namespace account {

// Makes the service's accounts for the calls SDK's account manager, which owns the factory. The
// IPC adapter and the path manager outlive it.
class OrvaneAccountFactoryImpl final : public AccountFactory {
public:
    OrvaneAccountFactoryImpl(IpcServerAdapter& adapter, const DesktopAppModels::PathManager& pathManager);

    void setConfig(std::any config) override;
    std::unique_ptr<DataModelsRegistry> createDataModelsRegistry(AccountKey key, QString userId, bool isAnonym,
                                                                 Settings::AccountSettings& settings) override;
    // The messenger signs its user in itself: the login model does nothing.
    std::unique_ptr<LoginModel> createLoginModel() override;

private:
    IpcServerAdapter& m_adapter;
    const DesktopAppModels::PathManager& m_pathManager;
};

} // namespace account

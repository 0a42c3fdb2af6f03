#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>
#include <optional>

#include "foundation/single_ptr.h"
#include "sdk/account/account_manager.h"
#include "sdk/adaptor/api_adapter.h"
#include "sdk/models/call_model.h"
#include "sdk/models/call_storage.h"
#include "sdk/models/sdk_registry.h"
#include "sdk/types/call_types.h"
#include "sdk/types/sdk_config.h"

namespace Models {

// The call the service runs now.
class CommonStateModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void setActiveCall(SDK::CallId callId);
    SDK::CallId getActiveCallId() const { return m_activeCallId; }

Q_SIGNALS:
    void gotActiveCallChanged(SDK::CallId callId);

private:
    SDK::CallId m_activeCallId;
};

// State the SDK keeps for itself: the current call and one number.
struct InternalSDKState {
    SDK::CallId callId;
    int value = 0;
};

class ModelsRegistry : public QObject, public rurud_calls_sdk::impl::core::SDKRegistry {
    Q_OBJECT

public:
    // The optional handle is kept for the connectors; the service passes none.
    ModelsRegistry(std_utils::SinglePtr<SDK::SDKConfig> config, std::shared_ptr<account::AccountManager> accountManager,
                   std::unique_ptr<ApiAdapter> apiAdapter, std::shared_ptr<void> optionalHandle = {});
    ~ModelsRegistry() override;

    // Keeps the service's callbacks and builds the call storage.
    void init(SDK::SDKCallbacks callbacks);
    // Destroys the call storage.
    void deinit();

    static ModelsRegistry& instance();

    std_utils::WeakPtr<SDK::SDKConfig> getSDKConfig() const { return std_utils::WeakPtr<SDK::SDKConfig>(m_config); }
    ApiAdapter& getApiAdapterRef();
    const ApiAdapter& getApiAdapterRef() const;
    bool hasCallStorage() const { return static_cast<bool>(m_callStorage); }
    CallStorage& getCallStorageRef();
    const CallStorage& getCallStorageRef() const;
    account::AccountManager* getAccountManager() const { return m_accountManager.get(); }
    const SDK::SDKCallbacks& getSDKCallbacksRef() const;
    CommonStateModel& getCommonStateModelRef() { return m_commonState; }
    const CommonStateModel& getCommonStateModelRef() const { return m_commonState; }
    InternalSDKState& getInternalSDKState() { return m_internalState; }
    const InternalSDKState& getInternalSDKState() const { return m_internalState; }
    const std::shared_ptr<void>& getOptionalHandle() const { return m_optionalHandle; }
    // No cameras component in this program.
    bool hasAvailableCamerasModel() const { return false; }
    // The capability text of the client-capability switches of the configuration.
    QString getCapabilities() const;

private:
    std_utils::SinglePtr<SDK::SDKConfig> m_config;
    std::shared_ptr<account::AccountManager> m_accountManager;
    std::unique_ptr<ApiAdapter> m_apiAdapter;
    std::shared_ptr<void> m_optionalHandle;
    std::optional<SDK::SDKCallbacks> m_sdkCallbacks;
    std_utils::SinglePtr<CallStorage> m_callStorage;
    CommonStateModel m_commonState;
    InternalSDKState m_internalState;
};

} // namespace Models

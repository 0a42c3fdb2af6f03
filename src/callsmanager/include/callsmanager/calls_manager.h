#pragma once

// The entry of the calls library: the messenger creates one manager and holds it for the life of
// its calls feature.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "settings/app_settings_manager.h"
#include "callsmanager/call_controller.h"
#include "callsmanager/call_initiator.h"
#include "callsmanager/calls_thread.h"
#include "callsmanager/configuration.h"
#include "callsmanager/contact_id.h"
#include "callsmanager/host.h"
#include "callsmanager/sdk_params.h"
#include "callsmanager/types.h"
#include "platform/export.h"

namespace Calls {

// Which set of client constants the service is started with.
enum class CallsServiceType : std::int32_t {
    Main = 0,
    Alternative = 1,
};

class RUDIV_EXPORT ICallsManager {
public:
    virtual ~ICallsManager() = default;

    // Ends every call (waiting up to 30 s), stops the service and the calls thread. Blocks; never
    // call it on the calls thread.
    virtual void stop() = 0;

    virtual std::shared_ptr<ICallInitiator> getCallInitiator() const = 0;
    virtual std::shared_ptr<ICallController> getCallController() const = 0;
    virtual std::shared_ptr<IAuthorizer> getCallsAuthorizer() const = 0;
    virtual std::shared_ptr<IConfiguration> getCallsConfiguration() const = 0;
    virtual std::shared_ptr<ICallsThreadScheduler> getScheduler() const = 0;

    virtual ObserverId attachIncomingCallObserver(OvTypes::ContactId user, std::weak_ptr<IIncomingCallObserver> observer) = 0;
    virtual ObserverId attachCallStateObserver(OvTypes::ContactId user, std::weak_ptr<ICallStateObserver> observer) = 0;
    virtual ObserverId attachCallNotificationsObserver(OvTypes::ContactId user,
                                                       std::weak_ptr<ICallNotificationsObserver> observer) = 0;
    virtual void attachSdkParamsObserver(std::weak_ptr<ISdkParamsObserver> observer) = 0;
    virtual void detachIncomingCallObserver(ObserverId id) = 0;
    virtual void detachCallStateObserver(ObserverId id) = 0;
    virtual void detachCallNotificationsObserver(ObserverId id) = 0;
    virtual void detachSdkParamsObserver(std::weak_ptr<ISdkParamsObserver> observer) = 0;

    virtual void addDataProvider(OvTypes::ContactId user, std::shared_ptr<ICallsDataProvider> provider) = 0;
    virtual void removeDataProvider(OvTypes::ContactId user) = 0;
};

// Builds the manager and starts the calls service in the background. Empty when something could
// not be built (the failure is logged); never throws. A Qt application object must exist.
RUDIV_EXPORT std::unique_ptr<ICallsManager>
createCallsManager(std::filesystem::path settingsDirectory, std::shared_ptr<AppSettings::IAppSettingsManager> appSettings,
                   std::unique_ptr<ICallsExecutableNameProvider> executableNameProvider,
                   std::shared_ptr<ICallsStatisticSender> statisticSender, CallsServiceType serviceType);

} // namespace Calls

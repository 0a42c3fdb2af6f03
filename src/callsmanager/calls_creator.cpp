#include "assembly.h"
#include "callsmanager/calls_manager.h"
#include "foundation/check_exception.h"
#include "platform/logger.h"

namespace Calls {

std::unique_ptr<ICallsManager> createCallsManager(std::filesystem::path settingsDirectory,
                                                  std::shared_ptr<AppSettings::IAppSettingsManager> appSettings,
                                                  std::unique_ptr<ICallsExecutableNameProvider> executableNameProvider,
                                                  std::shared_ptr<ICallsStatisticSender> statisticSender,
                                                  CallsServiceType serviceType)
{
    try {
        return Native::createCallsManager(std::move(settingsDirectory), std::move(appSettings), std::move(executableNameProvider),
                                          std::move(statisticSender), serviceType);
    } catch (...) {
        if (Logger::needWriteSeverity(Logger::Severity::Error)) {
            Logger::writeMessage(Logger::Severity::Error, "Calls::createCallsManager", Utilities::GetCurrentExceptionInfo(),
                                 "components/calls/src/calls_creator", 28, "createCallsManager");
        }
        return nullptr;
    }
}

} // namespace Calls

#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "callsmanager/calls_manager.h"
#include "platform/logger.h"
#include "rpc/config.h"

namespace Calls::Native {

// Builds the whole object graph of the calls library and returns the manager, whose service is
// on its way up; lets every failure pass.
std::unique_ptr<ICallsManager> createCallsManager(std::filesystem::path settingsDirectory,
                                                  std::shared_ptr<AppSettings::IAppSettingsManager> appSettings,
                                                  std::unique_ptr<ICallsExecutableNameProvider> executableNameProvider,
                                                  std::shared_ptr<ICallsStatisticSender> statisticSender,
                                                  CallsServiceType serviceType);

// The logger severity of an RPC library record; empty for a level the bridge drops.
std::optional<Logger::Severity> bridgedSeverity(calls::sdk::LogLevel level);
// Carries the RPC library's records into the messenger's log; process-wide.
void installLogBridge();

} // namespace Calls::Native

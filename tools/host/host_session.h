#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "callsmanager/calls_manager.h"
#include "crashbridge/crash_reports.h"
#include "host_messenger.h"
#include "host_options.h"
#include "host_settings.h"

namespace CallsHost {

// The calls feature of the host for its one user: the library's manager with the host's observers
// and data provider attached, the user logged in, and the commands that drive calls.
class HostSession {
public:
    HostSession(HostOptions options, Printer& printer);
    ~HostSession();

    // Builds the manager, which starts the service, and logs the user in. False when the library
    // could not be set up.
    bool start();
    // Runs one command line; any thread. Unknown commands are reported, not run.
    void execute(const std::string& line);
    // Ends the calls, stops the service and waits for it. Idempotent.
    void stop();

private:
    void startCrashReporter();
    void onLoggedIn(bool success);
    void onServiceRunning();
    // The script waits for both the login and the service's running state, in either order.
    void runScriptWhenReady();
    void callOperation(const std::string& name,
                       std::function<Calls::OperationResult(Calls::ICallInitiator&, Calls::OperationCallback)> operation);

    HostOptions m_options;
    Printer& m_printer;
    std::shared_ptr<CrashReports::ICrashReporter> m_crashReporter;
    std::shared_ptr<HostSettings> m_settings;
    std::shared_ptr<StateObserver> m_stateObserver;
    std::shared_ptr<NotificationsObserver> m_notificationsObserver;
    std::shared_ptr<ParametersObserver> m_parametersObserver;
    std::shared_ptr<DataProvider> m_dataProvider;
    std::unique_ptr<Calls::ICallsManager> m_manager;
    std::mutex m_mutex;
    bool m_loggedIn = false;
    bool m_running = false;
    bool m_scriptStarted = false;
    std::mutex m_commandMutex;
    bool m_stopped = false;
};

} // namespace CallsHost

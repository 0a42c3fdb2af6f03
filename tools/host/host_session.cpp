#include "host_session.h"

#include "platform/logger.h"
#include "platform/version.h"

#include <fmt/format.h>

#include <sstream>
#include <utility>

namespace CallsHost {
namespace {

constexpr const char* kHelp =
    "commands: login | logout | call <user> | chat <chat> | join <link> [chat] | failed <user> <reason> | "
    "prepare <call> <caller> | accept <call> [caller] | decline <call> [busy] | hold <call> | resume <call> | "
    "end <stream> | end-call <call> | end-all | metadata <call> <unread> | creds <call> | config <text> | quit";

std::vector<std::string> words(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> result;
    for (std::string word; stream >> word;) {
        result.push_back(word);
    }
    return result;
}

std::optional<std::int64_t> idOf(const std::vector<std::string>& arguments, std::size_t index)
{
    if (index >= arguments.size()) {
        return std::nullopt;
    }
    try {
        std::size_t used = 0;
        const auto value = std::stoll(arguments[index], &used);
        return used == arguments[index].size() ? std::optional(value) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

HostSession::HostSession(HostOptions options, Printer& printer)
    : m_options(std::move(options))
    , m_printer(printer)
{
}

HostSession::~HostSession() { stop(); }

bool HostSession::start()
{
    std::error_code error;
    std::filesystem::create_directories(m_options.settingsDirectory, error);
    if (error) {
        m_printer.line("host: cannot create " + m_options.settingsDirectory.string() + ": " + error.message());
        return false;
    }
    startCrashReporter();
    // Each run states the service's audio devices, so that a folder used before keeps no stale choice.
    if (!writeServiceAudioDevices(m_options.settingsDirectory, m_options.audioInputWav, m_options.audioOutputWav)) {
        m_printer.line("host: cannot write the service's audio devices under " + m_options.settingsDirectory.string());
        return false;
    }
    if (!m_options.audioInputWav.empty() || !m_options.audioOutputWav.empty()) {
        m_printer.line(fmt::format("host: the service uses the test audio device, microphone '{}', speaker '{}'",
                                   m_options.audioInputWav, m_options.audioOutputWav));
    }
    m_settings = std::make_shared<HostSettings>(m_options.settingsDirectory / "host.ini");
    m_settings->set(AppSettings::AppSettingId::UseGrpcCert,
                    CoreTypes::Settings::SettingValue(std::in_place_type<bool>, m_options.useCertificates));
    m_settings->set(AppSettings::AppSettingId::DesktopCallBootstrap,
                    CoreTypes::Settings::SettingValue(std::in_place_type<bool>, m_options.bootstrap));

    class NameProvider final : public Calls::ICallsExecutableNameProvider {
    public:
        explicit NameProvider(std::string name)
            : m_name(std::move(name))
        {
        }
        std::string getExecutableName() const override { return m_name; }

    private:
        std::string m_name;
    };
    m_manager =
        Calls::createCallsManager(m_options.settingsDirectory, m_settings, std::make_unique<NameProvider>(m_options.serviceName),
                                  std::make_shared<StartStatistics>(m_printer, [this] { onServiceRunning(); }),
                                  static_cast<Calls::CallsServiceType>(m_options.serviceType));
    if (!m_manager) {
        m_printer.line("host: the calls library could not be set up (see its log)");
        return false;
    }
    m_printer.line(fmt::format("host: calls manager created for user {}, settings in {}", m_options.user,
                               m_options.settingsDirectory.string()));

    const OvTypes::ContactId user{m_options.user};
    m_stateObserver = std::make_shared<StateObserver>(m_printer);
    m_notificationsObserver = std::make_shared<NotificationsObserver>(m_printer);
    m_parametersObserver = std::make_shared<ParametersObserver>(m_printer);
    m_dataProvider = std::make_shared<DataProvider>(m_printer, m_options.callToken, m_options.endpoint, m_options.contacts);
    m_manager->attachSdkParamsObserver(m_parametersObserver);
    m_manager->attachCallStateObserver(user, m_stateObserver);
    m_manager->attachCallNotificationsObserver(user, m_notificationsObserver);
    m_manager->getCallsAuthorizer()->initUser(user, m_dataProvider);
    execute("login");
    return true;
}

void HostSession::startCrashReporter()
{
    const auto folder = m_options.settingsDirectory / "crash-reports";
    try {
        m_crashReporter = CrashReports::instantiateCrashReporter(
            {folder,
             CrashReports::AppKey(m_options.crashReporterKey),
             {Platform::kVersionMajor * 10000 + Platform::kVersionMinor * 100 + Platform::kVersionPatch},
             CrashReports::StringParam<CrashReports::ProductVersionNameToken>(Platform::kVersion)});
        m_printer.line("host: crash reports in " + folder.string());
    } catch (const std::exception& e) {
        // The messenger goes on without the plug-in.
        m_printer.line(std::string("host: no crash reporter: ") + e.what());
    }
}

void HostSession::onLoggedIn(bool success)
{
    m_printer.line(success ? "login: success" : "login: failed");
    if (success) {
        Logger::logUserId(std::to_string(m_options.user));
        std::lock_guard lock(m_mutex);
        m_loggedIn = true;
    }
    runScriptWhenReady();
}

void HostSession::onServiceRunning()
{
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
    }
    runScriptWhenReady();
}

void HostSession::runScriptWhenReady()
{
    std::vector<std::string> script;
    {
        std::lock_guard lock(m_mutex);
        if (!m_loggedIn || !m_running || m_scriptStarted) {
            return;
        }
        m_scriptStarted = true;
        script = m_options.commands;
    }
    // The service's running state reached the call side before this report, and the commands queue
    // behind it on the calls thread.
    for (const auto& command : script) {
        execute(command);
    }
}

void HostSession::callOperation(const std::string& name,
                                std::function<Calls::OperationResult(Calls::ICallInitiator&, Calls::OperationCallback)> operation)
{
    auto initiator = m_manager->getCallInitiator();
    Printer& printer = m_printer;
    // The call side takes its operations on the calls thread only.
    m_manager->getScheduler()->invokeInCallsThread([initiator, name, operation, &printer] {
        try {
            const auto sent = operation(*initiator, [name, &printer](Calls::OperationResult answer) {
                printer.line(fmt::format("answer: {} {}", name, describe(answer)));
            });
            printer.line(fmt::format("sent: {} {}", name, describe(sent)));
        } catch (const std::exception& error) {
            printer.line(fmt::format("sent: {} refused: {}", name, error.what()));
        }
    });
}

void HostSession::execute(const std::string& line)
{
    const auto arguments = words(line);
    if (arguments.empty()) {
        return;
    }
    // Held throughout, so that stop() never takes the manager away from a command under way.
    std::lock_guard lock(m_commandMutex);
    if (m_stopped || !m_manager) {
        return;
    }
    const std::string& command = arguments.front();
    const OvTypes::ContactId user{m_options.user};
    const auto text = [&](std::size_t index) { return index < arguments.size() ? arguments[index] : std::string(); };
    const auto first = idOf(arguments, 1);

    if (command == "help") {
        m_printer.line(kHelp);
    } else if (command == "login") {
        m_manager->getCallsAuthorizer()->login(user, m_options.userToken, [this](Calls::AuthorizationResult result) {
            onLoggedIn(result == Calls::AuthorizationResult::Success);
        });
    } else if (command == "logout") {
        m_manager->getCallsAuthorizer()->logout(user, [this](Calls::AuthorizationResult result) {
            m_printer.line(result == Calls::AuthorizationResult::Success ? "logout: success" : "logout: failed");
        });
    } else if (command == "config" && arguments.size() > 1) {
        m_manager->getCallsAuthorizer()->pushConfig(line.substr(line.find("config") + 7), [this](Calls::ConfigResult result) {
            m_printer.line(result == Calls::ConfigResult::Success ? "config: success" : "config: failed");
        });
    } else if (command == "call" && first) {
        Calls::CallParameters parameters;
        parameters.micro = true;
        callOperation(line, [user, peer = *first, parameters](auto& calls, auto done) {
            return calls.callToUser(user, peer, parameters, std::move(done));
        });
    } else if (command == "chat" && first) {
        callOperation(line, [user, chat = *first](auto& calls, auto done) {
            return calls.startChatCall(user, chat, Calls::CallParameters{}, std::move(done));
        });
    } else if (command == "join" && arguments.size() > 1) {
        Calls::CallParameters parameters;
        parameters.chatId = idOf(arguments, 2).value_or(0);
        callOperation(line, [user, link = text(1), parameters](auto& calls, auto done) {
            return calls.joinCallByLink(user, link, parameters, std::move(done));
        });
    } else if (command == "failed" && first) {
        OvTypes::Calls::CallFailedDescription description{
            OvTypes::ContactId{*first}, "user " + text(1),
            static_cast<OvTypes::Calls::CallFailedReason>(idOf(arguments, 2).value_or(1))};
        callOperation(line, [user, description](auto& calls, auto done) {
            return calls.showCallFailed(user, description, std::move(done));
        });
    } else if (command == "prepare" && arguments.size() > 2 && idOf(arguments, 2)) {
        callOperation(line, [user, callId = text(1), caller = *idOf(arguments, 2)](auto& calls, auto done) {
            return calls.prepareIncomingCall(user, callId, caller, std::nullopt, std::move(done));
        });
    } else if (command == "accept" && arguments.size() > 1) {
        Calls::CallParameters parameters;
        parameters.micro = true;
        if (const auto caller = idOf(arguments, 2)) {
            parameters.callerId = OvTypes::ContactId{*caller};
        }
        callOperation(line, [user, callId = text(1), parameters](auto& calls, auto done) {
            return calls.acceptIncomingCall(user, callId, parameters, std::move(done));
        });
    } else if (command == "decline" && arguments.size() > 1) {
        const auto option = text(2) == "busy" ? Calls::DeclineOption::IndicateBusy : Calls::DeclineOption::Reject;
        callOperation(line, [user, callId = text(1), option](auto& calls, auto done) {
            return calls.declineIncomingCall(user, callId, option, std::move(done));
        });
    } else if (command == "hold" && arguments.size() > 1) {
        callOperation(
            line, [user, callId = text(1)](auto& calls, auto done) { return calls.holdOnCall(user, callId, std::move(done)); });
    } else if (command == "resume" && arguments.size() > 1) {
        callOperation(
            line, [user, callId = text(1)](auto& calls, auto done) { return calls.resumeCall(user, callId, std::move(done)); });
    } else if (command == "end" && first) {
        callOperation(line, [stream = static_cast<Calls::StreamId>(*first)](auto& calls, auto done) {
            return calls.endCall(stream, std::move(done));
        });
    } else if (command == "end-call" && arguments.size() > 1) {
        callOperation(line, [callId = text(1)](auto& calls, auto done) { return calls.endCall(callId, std::move(done)); });
    } else if (command == "end-all") {
        callOperation(line, [user](auto& calls, auto done) { return calls.endAllCalls(user, std::move(done)); });
    } else if (command == "metadata" && arguments.size() > 2 && idOf(arguments, 2)) {
        Calls::CallMetadata metadata;
        metadata.unreadMsgCount = *idOf(arguments, 2);
        callOperation(line, [callId = text(1), metadata](auto& calls, auto done) {
            return calls.setupCallMetadata(callId, metadata, std::move(done));
        });
    } else if (command == "creds" && arguments.size() > 1) {
        auto initiator = m_manager->getCallInitiator();
        Printer& printer = m_printer;
        m_manager->getScheduler()->invokeInCallsThread([initiator, callId = text(1), &printer] {
            const auto creds = initiator->getStreamCreds(callId);
            printer.line(creds ? fmt::format("creds: call={} stream={} request={} state={} accepted={}", callId, creds->streamId,
                                             creds->requestId, static_cast<int>(creds->sessionState), creds->accepted)
                               : fmt::format("creds: call={} unknown", callId));
        });
    } else {
        m_printer.line("host: not understood: " + line + " (" + kHelp + ")");
    }
}

void HostSession::stop()
{
    {
        std::lock_guard lock(m_commandMutex);
        if (m_stopped) {
            return;
        }
        m_stopped = true;
    }
    // Without the lock: answers that arrive while the library stops may still try commands.
    if (!m_manager) {
        return;
    }
    m_printer.line("host: stopping");
    m_manager->stop();
    m_manager.reset();
    m_printer.line("host: stopped");
}

} // namespace CallsHost

#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <vector>

#include "account_test_fakes.h"
#include "sdk/account/account_manager.h"
#include "sdk/facade/rurud_calls_sdk.h"
#include "sdk/facade/rurud_calls_sdk_impl.h"

// The calls core seen from the calls SDK, simulated: adaptors that record what the SDK asked of
// them and emit what a test makes them emit, and the host's contracts.
namespace sdk_testing {

// A frame of the given size whose planes point nowhere: enough for what only carries frames on.
inline circles::main_mem::Image sizedFrame(std::int32_t width, std::int32_t height)
{
    circles::main_mem::I420Container container;
    container.planes[0] = {nullptr, width, height, width};
    return circles::main_mem::Image(circles::main_mem::Container(std::move(container)), circles::ImageMeta{});
}

class FakeCallsAdaptor final : public qcalls::CallsAdaptor {
public:
    void init(std::shared_ptr<SDK::CallAuthProvider> provider) override
    {
        actions.push_back("init");
        authProvider = std::move(provider);
    }
    void runCallChain(qcalls::CallFlow callFlow, qcalls::CommonCallInfo info) override
    {
        actions.push_back("runCallChain");
        flow = std::move(callFlow);
        common = info;
    }
    void onAcceptCall(qcalls::CommonCallInfo) override { actions.push_back("accept"); }
    void onHangupSend(calls::signaling::HangupReason reason) override
    {
        actions.push_back("hangup(" + std::to_string(static_cast<int>(reason)) + ")");
    }
    void onHoldCall() override { actions.push_back("hold"); }
    void onResumeCall() override { actions.push_back("resume"); }
    void onHandStateSend(bool raised) override { actions.push_back(raised ? "hand(up)" : "hand(down)"); }
    void onHandStateSend(const calls::ParticipantKeyCommon& key, bool raised) override
    {
        actions.push_back("hand(" + calls::toString(key) + (raised ? ",up)" : ",down)"));
    }
    void sendPutHandsDown() override { actions.push_back("handsDown"); }
    void onAddParticipants(QList<QString> ids) override { actions.push_back("add(" + ids.join(',').toStdString() + ")"); }
    void requestParticipantsUpdates() override { actions.push_back("requestParticipants"); }
    void onMicrophoneEnable(bool enable) override { actions.push_back(enable ? "microphone(on)" : "microphone(off)"); }
    void onAudioDeviceReset(bool isMicrophone) override
    {
        actions.push_back(isMicrophone ? "reset(microphone)" : "reset(speaker)");
    }
    bool isCallRunning() const override { return callRunning; }
    SDK::CallId getCallId() const override { return callId; }
    calls::ParticipantKeyCommon getSelfParticipantKey() const override { return selfKey; }

    // The core named the call and reports the set-up done.
    void initialised() { Q_EMIT gotSdkInitialized(); }
    void callStarted(const QString& id)
    {
        callId = id;
        Q_EMIT gotCallInitSuccess(id);
    }

    std::vector<std::string> actions;
    std::shared_ptr<SDK::CallAuthProvider> authProvider;
    std::optional<qcalls::CallFlow> flow;
    qcalls::CommonCallInfo common;
    SDK::CallId callId;
    calls::ParticipantKeyCommon selfKey;
    bool callRunning = true;
};

class FakeApiAdapter final : public ApiAdapter {
public:
    void hangupIncomingCall(std::shared_ptr<SDK::ContractsFactory>, const QString& callId,
                            calls::api::dozova::HangupIncomingReason reason) override
    {
        restHangups.push_back(callId.toStdString() + ":" + std::to_string(static_cast<int>(reason)));
    }
    void setMetricsContractsFactory(std::shared_ptr<SDK::ContractsFactory> factory) override
    {
        metricsFactory = std::move(factory);
    }
    std::optional<std::pair<std::string, std::uint16_t>> getApiProxy() const override { return proxy; }
    void setApiProxy(std::string host, std::uint16_t port) override { proxy.emplace(std::move(host), port); }
    void resetApiProxy() override { proxy.reset(); }
    std::shared_ptr<qcalls::CallsAdaptor> createCallsAdaptor(qcalls::CallsAdaptorParams,
                                                             qcalls::CallsAdaptorCallbacks callbacks) override
    {
        lastCallbacks = std::move(callbacks);
        auto* adaptor = new FakeCallsAdaptor;
        adaptors.emplace_back(adaptor);
        return std::shared_ptr<qcalls::CallsAdaptor>(adaptor, [](qcalls::CallsAdaptor* object) { object->deleteLater(); });
    }

    FakeCallsAdaptor* last() const { return adaptors.empty() ? nullptr : adaptors.back().data(); }

    std::vector<QPointer<FakeCallsAdaptor>> adaptors;
    std::vector<std::string> restHangups;
    std::shared_ptr<SDK::ContractsFactory> metricsFactory;
    std::optional<std::pair<std::string, std::uint16_t>> proxy;
    qcalls::CallsAdaptorCallbacks lastCallbacks;
};

class FakeAuthProvider final : public SDK::CallAuthProvider {
public:
    void loadAuthConfig(SDK::CallAuthConfigCallback) override {}
    void refreshAuthConfig(SDK::CallAuthConfigCallback) override {}
    void storeAuthSession(const calls::AuthSession&) override {}
    bool hasSameAuthCredentials(const CallAuthProvider&) const override { return true; }
    bool isAnonym() const override { return false; }
    calls::ParticipantKeyCommon getSelfExternalId() const override { return {}; }
};

struct HostJournal {
    std::vector<std::string> rips;
    int hangupersDestroyed = 0;
};

class FakeHanguper final : public SDK::FastCallHanguper {
public:
    explicit FakeHanguper(HostJournal& journal)
        : m_journal(journal)
    {
    }
    ~FakeHanguper() override { ++m_journal.hangupersDestroyed; }
    void rip(const QString& callId, calls::signaling::HangupReason reason) override
    {
        m_journal.rips.push_back(callId.toStdString() + ":" + std::to_string(static_cast<int>(reason)));
    }

private:
    HostJournal& m_journal;
};

// Answers a join at once: a link resolves to itself, fast information to itself, the other
// kinds are refused as the service's resolver refuses them.
class FakeResolver final : public SDK::JoinConnectionInfoResolver {
public:
    FakeResolver(SDK::JoinConnectionResolvedCallback resolved, SDK::JoinConnectionErrorCallback failed, bool hold)
        : m_resolved(std::move(resolved))
        , m_failed(std::move(failed))
        , m_hold(hold)
    {
    }
    void resolve(const SDK::JoinConnectionInfo& info) override
    {
        if (m_hold) {
            return;
        }
        if (const auto* link = std::get_if<SDK::JoinCallLinkConnectionInfo>(&info)) {
            m_resolved(*link);
        } else if (const auto* fast = std::get_if<SDK::JoinCallFastConnectionInfo>(&info)) {
            m_resolved(*fast);
        } else {
            SDK::Error error;
            error.type = SDK::ErrorType::INVALID_INPUT_ARGUMENTS;
            m_failed(error);
        }
    }

private:
    SDK::JoinConnectionResolvedCallback m_resolved;
    SDK::JoinConnectionErrorCallback m_failed;
    bool m_hold = false;
};

class FakeContracts final : public SDK::ContractsFactory {
public:
    std::shared_ptr<SDK::JoinConnectionInfoResolver>
    createJoinConnectionInfoResolver(SDK::JoinConnectionResolvedCallback resolved,
                                     SDK::JoinConnectionErrorCallback failed) override
    {
        return std::make_shared<FakeResolver>(std::move(resolved), std::move(failed), holdResolution);
    }
    std::shared_ptr<SDK::CallAuthProvider> createCallAuthProvider() override
    {
        return withAuthProvider ? std::make_shared<FakeAuthProvider>() : nullptr;
    }
    std::unique_ptr<SDK::FastCallHanguper> createFastCallHanguper() override
    {
        return withHanguper ? std::make_unique<FakeHanguper>(journal) : nullptr;
    }

    bool withAuthProvider = true;
    bool withHanguper = false;
    // The resolver never answers: a joiner stays started.
    bool holdResolution = false;
    HostJournal journal;
};

// The critical lines of the assertion reports, kept while the capture lives.
class AssertCapture {
public:
    AssertCapture()
        : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256))
    {
        m_sink->set_level(spdlog::level::critical);
        spdlog::default_logger()->sinks().push_back(m_sink);
    }
    ~AssertCapture()
    {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
    int count(const std::string& text) const
    {
        int found = 0;
        for (const std::string& line : m_sink->last_formatted()) {
            found += line.find(text) != std::string::npos ? 1 : 0;
        }
        return found;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
};

// The connection signals of the facade in the order they came: "ready #n", "error #n type".
class ConnectionLog {
public:
    explicit ConnectionLog(SDK::RurudCallsSDK& facade)
    {
        QObject::connect(
            &facade, &SDK::RurudCallsSDK::gotConnectionReady, &facade,
            [this](const SDK::CallConnectionTicket& ticket) { entries.push_back("ready #" + std::to_string(ticket.value())); });
        QObject::connect(&facade, &SDK::RurudCallsSDK::gotConnectionError, &facade,
                         [this](const SDK::CallConnectionTicket& ticket, const SDK::Error& error) {
                             entries.push_back("error #" + std::to_string(ticket.value()) + " " + SDK::errorTypeName(error.type));
                         });
        QObject::connect(&facade, &SDK::RurudCallsSDK::gotCallAboutToStart, &facade,
                         [this](const SDK::CallConnectionTicket& ticket, const SDK::CallId& callId) {
                             entries.push_back("start #" + std::to_string(ticket.value()) + " " + callId.toStdString());
                         });
    }

    static std::string ready(const SDK::CallConnectionTicket& ticket) { return "ready #" + std::to_string(ticket.value()); }
    static std::string error(const SDK::CallConnectionTicket& ticket, const char* type)
    {
        return "error #" + std::to_string(ticket.value()) + " " + type;
    }

    std::vector<std::string> entries;
};

// One facade over a fake core, with one signed-in account.
class SdkEnvironment {
public:
    explicit SdkEnvironment(SDK::SDKCallbacks callbacks = {})
    {
        auto settings =
            std::make_unique<Settings::AccountSettings>(m_dir.filePath(QStringLiteral("app.auth.json")), std::string());
        accountManager = std::make_shared<account::AccountManager>(std::move(settings), false);
        accountManager->initWithAccountFactory(std::make_unique<account_testing::FakeFactory>(m_accounts));
        accountManager->initAccounts();
        accountManager->run();
        accountManager->loginNewAccountFromExternalAgent({QStringLiteral("u1"), QStringLiteral("token-u1")});
        account_testing::FakeAccount* user = m_accounts.account(QStringLiteral("u1"));
        accountKey = user ? user->getKey() : account::AccountKey();

        auto apiAdapter = std::make_unique<FakeApiAdapter>();
        api = apiAdapter.get();
        auto config = std_utils::makeSingle<SDK::SDKConfig>();
        // As the service fills it.
        config->audio.dereverberationModeEnum = QMetaEnum::fromType<admgr::DereverberationModeConf>();
        configView = config.get();
        facade = std_utils::makeSingle<SDK::RurudCallsSDK>(std::move(config), std::move(callbacks), accountManager,
                                                           std::move(apiAdapter));
    }
    ~SdkEnvironment()
    {
        facade = nullptr;
        deliverDeferredDeletes();
        accountManager.reset();
        deliverDeferredDeletes();
    }

    static void deliverDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    SDK::RurudCallsSDK::Impl& impl() { return facade->impl(); }

    // An outgoing one-to-one call, connected to the end: the call model is stored under `callId`.
    SDK::CallConnectionTicket connectOutgoingCall(const QString& callId)
    {
        const SDK::CallConnectionTicket ticket = facade->createCall(accountKey, contracts, oneToOne(), {true, false});
        FakeCallsAdaptor* adaptor = api->last();
        adaptor->initialised();
        adaptor->callStarted(callId);
        facade->runConnection(ticket);
        return ticket;
    }

    static SDK::CreateCallConnectionInfo oneToOne(const std::string& peer = "p1")
    {
        return SDK::CreateCallRegularConnectionInfo{{account::EntityId(peer, account::EntityKind::User)}, {}, {}};
    }

    QTemporaryDir m_dir;
    account_testing::FactoryState m_accounts;
    std::shared_ptr<account::AccountManager> accountManager;
    account::AccountKey accountKey;
    std::shared_ptr<FakeContracts> contracts = std::make_shared<FakeContracts>();
    FakeApiAdapter* api = nullptr;
    // The configuration the models registry owns.
    SDK::SDKConfig* configView = nullptr;
    // A test may take the facade over; it then destroys it before the environment.
    std_utils::SinglePtr<SDK::RurudCallsSDK> facade;
};

} // namespace sdk_testing

#pragma once

// Two calls cores and the stand-in calls server in one process, for the tests and the benchmark that
// place calls: HTTPS REST, WSS signaling, the callee told of the call by the server's control port,
// WebRTC's test audio devices and loopback candidates.

#include "calls_server.h"
#include "circles/main_mem/main_memory_pool.h"
#include "core/engine/core_env.h"
#include "core/transport/webrtc_session.h"
#include "core/transport/webrtc_statistics.h"
#include "test_support/pki.h"

#include <api/stats/rtc_stats_collector_callback.h>
#include <api/task_queue/task_queue_factory.h>
#include <modules/audio_device/include/test_audio_device.h>
#include <rtc_base/logging.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace calls::call_test {

using namespace std::chrono_literals;
using common::TaskExecutor;
using common::TaskThread;

constexpr auto kBound = 40s;
const std::string kApplicationKey = "PMXRTQWVZLYJUKEOS";

// A logged-in user's token; the session key the executor obtains is kept for the next request.
class TokenAuth final : public CallAuthManager {
public:
    explicit TokenAuth(std::string token)
        : m_config{std::move(token), kApplicationKey, "localhost", std::nullopt}
    {
    }
    boost::shared_future<CallAuthConfig> loadAuthConfig() override
    {
        std::lock_guard lock(m_mutex);
        return boost::make_ready_future(m_config).share();
    }
    boost::shared_future<CallAuthConfig> refreshAuthConfig() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_config.session.reset();
        }
        return loadAuthConfig();
    }
    void storeAuthSession(const AuthSession& session) override
    {
        std::lock_guard lock(m_mutex);
        m_config.session = session;
    }
    bool hasSameAuthCredentials(const std::shared_ptr<CallAuthManager>& other) const override
    {
        const auto* same = dynamic_cast<const TokenAuth*>(other.get());
        return same && same->m_config.authToken == m_config.authToken;
    }
    bool isAnonym() const override { return false; }

private:
    mutable std::mutex m_mutex;
    CallAuthConfig m_config;
};

// One plain-HTTP exchange with the server's control port; the parsed JSON body.
inline boost::json::value control(std::uint16_t port, const std::string& method, const std::string& target, const std::string& body = {})
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::address_v4::loopback(), port});
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    boost::asio::write(socket, boost::asio::buffer(request));
    std::string reply;
    boost::system::error_code error;
    boost::asio::read(socket, boost::asio::dynamic_buffer(reply), error);
    const auto at = reply.find("\r\n\r\n");
    return boost::json::parse(at == std::string::npos ? std::string("null") : reply.substr(at + 4));
}

// The session's one direct peer connection statistics, read on its signaling thread.
class StatsWaiter : public webrtc::RTCStatsCollectorCallback {
public:
    void OnStatsDelivered(const rtc::scoped_refptr<const webrtc::RTCStatsReport>& report) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_report = report;
        }
        m_ready.notify_all();
    }
    rtc::scoped_refptr<const webrtc::RTCStatsReport> wait()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait_for(lock, kBound, [&] { return m_report != nullptr; });
        return m_report;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    rtc::scoped_refptr<const webrtc::RTCStatsReport> m_report;
};

// What one core tells its application.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> conversationId;
    std::optional<std::string> initFailure;
    std::vector<events::EndOfCall> ends;
    bool directConnected = false;
    bool incomingAccepted = false;
    bool acceptedByOther = false;

    template <class F>
    void update(F&& f)
    {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }
    template <class Pred>
    bool waitFor(Pred pred, std::chrono::milliseconds bound = kBound)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, pred);
    }
};

class Party {
public:
    Party(const std::string& externalId, const std::string& token, std::uint16_t restPort,
          const std::shared_ptr<foundation::execution::ExecutionContextManager<>>& contexts)
        : m_externalId(externalId)
    {
        const HTTPClientBaseConfig http("EngineCallTest", "1.0.0", "linux", "6.1", "x86_64", "localhost", std::nullopt,
                                        std::nullopt, restPort, {true, false}, nullptr);
        api = std::make_shared<CoreCallsAPI>(http, "device-" + externalId, false, std::nullopt, std::nullopt);
        api->runAsync();

        SessionEngineResources resources;
        resources.executionContextManager = contexts;
        resources.codecFactoriesBuilder = makeCoreVideoCodecs(circles::getDefaultMainMemoryPool());
        engine = std::make_shared<CoreSessionEngine>(std::move(resources));
        engine->initDispatchers();
        const FeatureConfig features;
        engine->setFeatures(features);
        engine->setAPI(api);
        engine->setCallAuthManager(std::make_shared<TokenAuth>(token));
        engine->setAnonymToken(externalId);

        CoreSignalingConfig signalingConfig;
        signalingConfig.appVersion = "1.0.0";
        SSLVerifyConfig tls;
        tls.certVerifyConfig = {true, false};
        tls.apiVerifyConfig = {true, true, false};
        signalingConfig.tls = tls;
        engine->createSignalingClient(signalingConfig);

        CoreTransportConfig transportConfig;
        transportConfig.supportedVideoCodecs = {"VP8", "VP9", "H264"};
        transportConfig.settings.allowLoopbackNetwork = true;
        transportConfig.audioDevices = [](webrtc::TaskQueueFactory& queues) -> rtc::scoped_refptr<webrtc::AudioDeviceModule> {
            return webrtc::TestAudioDeviceModule::Create(&queues,
                                                         webrtc::TestAudioDeviceModule::CreatePulsedNoiseCapturer(8000, 48000),
                                                         webrtc::TestAudioDeviceModule::CreateDiscardRenderer(48000));
        };
        engine->initTransport(transportConfig);
        engine->initState(CoreApplicationConfig{}, features);

        auto& dispatcher = engine->eventDispatcher();
        dispatcher.subscribe<events::CallInitSuccess>(TaskThread::immediate, [this](const events::CallInitSuccess& e) {
            seen.update([&] { seen.conversationId = e.conversationId; });
        });
        dispatcher.subscribe<events::CallInitFailure>(TaskThread::immediate, [this](const events::CallInitFailure& e) {
            seen.update([&] { seen.initFailure = e.text; });
        });
        dispatcher.subscribe<events::EndOfCall>(TaskThread::immediate,
                                                [this](const events::EndOfCall& e) { seen.update([&] { seen.ends.push_back(e); }); });
        dispatcher.subscribe<events::DirectTransportConnectionStateChanged>(
            TaskThread::immediate, [this](const events::DirectTransportConnectionStateChanged& e) {
                if (e.desired && e.state == transport::TopologyState::CONNECTED)
                    seen.update([&] { seen.directConnected = true; });
            });
        dispatcher.subscribe<events::IncomingAccepted>(TaskThread::immediate, [this](const events::IncomingAccepted&) {
            seen.update([&] { seen.incomingAccepted = true; });
        });
        dispatcher.subscribe<events::AcceptedByOther>(TaskThread::immediate, [this](const events::AcceptedByOther&) {
            seen.update([&] { seen.acceptedByOther = true; });
        });
    }

    ~Party()
    {
        // A call still running goes down as the core's shutdown takes it down.
        if (engine->signalingClient())
            engine->signalingClient()->stop();
        if (engine->transport())
            engine->transport()->stop();
        engine.reset();
        api->stopAsync();
        api->join();
    }

    // The inbound RTP streams of the direct peer connection to `remote`, as the statistics record has them.
    CallStatData statistics(const ParticipantKeyInternal& remote)
    {
        const auto session = engine->transport()->getSession();
        if (!session)
            return {};
        auto waiter = rtc::make_ref_counted<StatsWaiter>();
        const bool asked = session->signalingThread()->BlockingCall([&] {
            const auto* peer = session->findPeerImpl(remote);
            if (!peer)
                return false;
            const auto pc = session->providePeer(remote, std::nullopt);
            if (!pc)
                return false;
            pc->GetStats(waiter.get());
            return true;
        });
        if (!asked)
            return {};
        const auto report = waiter->wait();
        return report ? getWebrtcStatistics(report, std::nullopt) : CallStatData{};
    }

    std::shared_ptr<CoreCallsAPI> api;
    std::shared_ptr<CoreSessionEngine> engine;
    Seen seen;

private:
    std::string m_externalId;
};

inline bool receivedAudio(const CallStatData& stats)
{
    return std::any_of(stats.inboundAudio.begin(), stats.inboundAudio.end(),
                       [](const auto& stream) { return stream.second.packetsReceived > 0; });
}

// The executor, the test authority trusted through SSL_CERT_FILE and the server with users 1001
// and 2002.
class CallGround {
public:
    CallGround()
        : m_trustFile((std::filesystem::temp_directory_path() / ("engine-call-ca-" + std::to_string(::getpid()) + ".pem")).string())
    {
        rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
        TaskExecutor::createInstance(tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(contexts));
        const rudiv::test_support::CertificateAuthority authority("Engine call test");
        const auto identity = authority.issueServer();
        // The calls core trusts the system's authorities, which the ground points at its own.
        std::ofstream(m_trustFile) << authority.rootPem();
        setenv("SSL_CERT_FILE", m_trustFile.c_str(), 1);

        rudiv::callsserver::CallsServerOptions options;
        options.certificateChain = identity.certificate;
        options.privateKey = identity.privateKey;
        options.users = {{"1001", "host-call-1001"}, {"2002", "host-call-2002"}};
        m_server = std::make_unique<rudiv::callsserver::CallsServer>(options);
        ports = m_server->ports();
        m_server->runInBackground();
    }
    ~CallGround()
    {
        m_server.reset();
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
        std::filesystem::remove(m_trustFile);
    }

    std::unique_ptr<Party> caller() { return std::make_unique<Party>("1001", "host-call-1001", ports.rest, contexts); }
    std::unique_ptr<Party> callee() { return std::make_unique<Party>("2002", "host-call-2002", ports.rest, contexts); }

    // The conversation id of the first pending incoming call, empty when none came within the bound.
    std::string waitForIncomingCall() const
    {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto calls = control(ports.control, "GET", "/incoming").at("calls").as_array();
            if (!calls.empty())
                return std::string(calls[0].at("conversationId").as_string());
            std::this_thread::sleep_for(10ms);
        }
        return {};
    }

    std::shared_ptr<foundation::execution::ExecutionContextManager<>> contexts =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
    rudiv::callsserver::CallsServerPorts ports;

private:
    std::string m_trustFile;
    std::unique_ptr<rudiv::callsserver::CallsServer> m_server;
};

} // namespace calls::call_test

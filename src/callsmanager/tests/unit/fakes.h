#pragma once

// Test doubles of the outside interfaces of the calls library: a timer and a clock driven by the
// test, a scripted service process, RPC client control, connector and data provider, the
// messenger's settings store, and a mock of the RPC client.

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "settings/app_settings_manager.h"
#include "host_settings.h"
#include "callsmanager/host.h"
#include "link/connection_config.h"
#include "calls/rpc_data_provider.h"
#include "foundation/timers.h"
#include "link/rpc_client_connector.h"
#include "link/service_state.h"
#include "link/state_switcher.h"
#include "rpc/client.h"

namespace CallsTest {

using namespace std::chrono_literals;

// Bounds every wait of a test; reached only by a fault.
inline constexpr auto kWait = std::chrono::seconds(20);

// Waits for a condition that other threads make true.
// The predicate runs under the lock: it reads the members directly, never through a locking getter.
class Waitable {
public:
    template <class Predicate>
    bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = kWait) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, predicate);
    }

protected:
    template <class Change>
    void change(Change apply)
    {
        {
            std::lock_guard lock(m_mutex);
            apply();
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
};

// A single-shot timer that fires when the test says so.
class FakeTimer final : public Utilities::Timers::ITimer, public Waitable {
public:
    void start(std::function<void()> callback) override
    {
        change([&] {
            m_callback = std::move(callback);
            ++m_starts;
        });
    }
    void stop() override
    {
        change([&] {
            m_callback = nullptr;
            ++m_stops;
        });
    }
    bool restart() override { return false; }
    bool isActive() const override
    {
        std::lock_guard lock(m_mutex);
        return static_cast<bool>(m_callback);
    }
    // Runs the pending callback once; false when none is pending.
    bool fire()
    {
        std::function<void()> callback;
        {
            std::lock_guard lock(m_mutex);
            callback = std::move(m_callback);
            m_callback = nullptr;
        }
        if (!callback) {
            return false;
        }
        callback();
        return true;
    }
    int starts() const
    {
        std::lock_guard lock(m_mutex);
        return m_starts;
    }
    int stops() const
    {
        std::lock_guard lock(m_mutex);
        return m_stops;
    }
    bool waitStarts(int count) const
    {
        return waitUntil([&] { return m_starts >= count; });
    }

private:
    std::function<void()> m_callback;
    int m_starts = 0;
    int m_stops = 0;
};

class FakeClock final : public Utilities::Timers::ISteadyTime {
public:
    std::chrono::steady_clock::time_point get() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void advance(std::chrono::nanoseconds step)
    {
        std::lock_guard lock(m_mutex);
        m_now += step;
    }

private:
    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_now{std::chrono::seconds(1000)};
};

// Things done by the fakes of one machine, in order, as short words.
class Journal : public Waitable {
public:
    void add(std::string entry)
    {
        change([&] { m_entries.push_back(std::move(entry)); });
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    std::size_t count(const std::string& entry) const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(std::count(m_entries.begin(), m_entries.end(), entry));
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }
    bool waitSize(std::size_t size) const
    {
        return waitUntil([&] { return m_entries.size() >= size; });
    }

private:
    std::vector<std::string> m_entries;
};

// The service process: each start takes the next scripted result (true once the script is used up).
// Like the real process object, stopping a running child reports its end before stop() returns.
class FakeProcess final : public Calls::Native::IService {
public:
    explicit FakeProcess(Journal& journal)
        : m_journal(journal)
    {
    }
    bool start() override
    {
        m_journal.add("process.start");
        std::lock_guard lock(m_mutex);
        bool result = true;
        if (!m_results.empty()) {
            result = m_results.front();
            m_results.pop_front();
        }
        m_running = result;
        return result;
    }
    bool stop() override
    {
        m_journal.add("process.stop");
        bool wasRunning = false;
        {
            std::lock_guard lock(m_mutex);
            wasRunning = std::exchange(m_running, false);
        }
        if (wasRunning) {
            report(Calls::Native::ServiceState::Stopped);
        }
        return true;
    }
    void addObserver(std::weak_ptr<Calls::Native::IServiceStateObserver> observer) override
    {
        m_observers.attach(std::move(observer));
    }
    void removeObserver(std::weak_ptr<Calls::Native::IServiceStateObserver> observer) override
    {
        m_observers.detach(std::move(observer));
    }
    void scriptStarts(std::initializer_list<bool> results)
    {
        std::lock_guard lock(m_mutex);
        m_results.insert(m_results.end(), results);
    }
    // As the real process object reports its child's state.
    void report(Calls::Native::ServiceState state)
    {
        {
            std::lock_guard lock(m_mutex);
            m_running = state == Calls::Native::ServiceState::Running;
        }
        m_observers.onServerStateChanged(state);
    }

private:
    Journal& m_journal;
    std::mutex m_mutex;
    std::deque<bool> m_results;
    bool m_running = false;
    Calls::Native::ServiceStateObserverComposer m_observers;
};

class FakeClientControl final : public calls::sdk::GrpcClientControl {
public:
    explicit FakeClientControl(Journal& journal)
        : m_journal(journal)
    {
    }
    void start() override { m_journal.add("client.start"); }
    void stop() override { m_journal.add("client.stop"); }

private:
    Journal& m_journal;
};

// Each connect takes the next scripted result (Success once the script is used up).
class FakeConnector final : public Calls::Native::IRpcClientConnector {
public:
    using Result = Calls::Native::ConnectionResult;

    explicit FakeConnector(Journal& journal)
        : m_journal(journal)
    {
    }
    Result connectToServer(std::chrono::milliseconds timeout) override
    {
        m_journal.add("connector.connect");
        std::lock_guard lock(m_mutex);
        m_connectTimeout = timeout;
        if (m_connects.empty()) {
            return Result::Success;
        }
        const auto result = m_connects.front();
        m_connects.pop_front();
        return result;
    }
    Result subscribeToStatus(std::chrono::milliseconds timeout) override
    {
        m_journal.add("connector.subscribe");
        std::lock_guard lock(m_mutex);
        m_subscribeTimeout = timeout;
        if (m_subscribes.empty()) {
            return Result::Success;
        }
        const auto result = m_subscribes.front();
        m_subscribes.pop_front();
        return result;
    }
    void disconnect() override { m_journal.add("connector.disconnect"); }

    void scriptConnects(std::initializer_list<Result> results)
    {
        std::lock_guard lock(m_mutex);
        m_connects.insert(m_connects.end(), results);
    }
    void scriptSubscribes(std::initializer_list<Result> results)
    {
        std::lock_guard lock(m_mutex);
        m_subscribes.insert(m_subscribes.end(), results);
    }
    std::chrono::milliseconds connectTimeout() const
    {
        std::lock_guard lock(m_mutex);
        return m_connectTimeout;
    }
    std::chrono::milliseconds subscribeTimeout() const
    {
        std::lock_guard lock(m_mutex);
        return m_subscribeTimeout;
    }

private:
    Journal& m_journal;
    mutable std::mutex m_mutex;
    std::deque<Result> m_connects;
    std::deque<Result> m_subscribes;
    std::chrono::milliseconds m_connectTimeout{0};
    std::chrono::milliseconds m_subscribeTimeout{0};
};

class FakeDataProvider final : public Calls::Native::IRpcDataProvider {
public:
    explicit FakeDataProvider(Journal& journal)
        : m_journal(journal)
    {
    }
    void addProvider(OvTypes::ContactId user, std::shared_ptr<Calls::ICallsDataProvider>) override
    {
        m_journal.add("data.add." + user.toString());
    }
    void removeProvider(OvTypes::ContactId user) override { m_journal.add("data.remove." + user.toString()); }
    void attachCallNotificationsObserver(OvTypes::ContactId user, std::weak_ptr<Calls::ICallNotificationsObserver>,
                                         Calls::ObserverId id) override
    {
        m_journal.add("data.attach." + user.toString() + "." + std::to_string(id));
    }
    void detachCallNotificationsObserver(Calls::ObserverId id) override { m_journal.add("data.detach." + std::to_string(id)); }
    void stopProvider() override { m_journal.add("data.stop"); }

private:
    Journal& m_journal;
};

// Ports handed out in order; each switch is recorded.
class FakeConfig final : public Calls::Native::IConfig {
public:
    explicit FakeConfig(Journal& journal)
        : m_journal(journal)
    {
    }
    std::uint16_t getPort() const override { return m_port; }
    void switchToNextPort() override
    {
        ++m_port;
        m_journal.add("config.next");
    }
    void setResolvedRpcPort(std::uint16_t port) override { m_resolved = port; }
    std::optional<std::uint16_t> getResolvedRpcPort() const override { return m_resolved; }
    std::string getDeviceId() const override { return "device"; }
    void usePort(std::uint16_t port) { m_port = port; }

private:
    Journal& m_journal;
    std::uint16_t m_port = 61415;
    std::optional<std::uint16_t> m_resolved;
};

class FakeStatistics final : public Calls::ICallsStatisticSender, public Waitable {
public:
    struct Report {
        std::int64_t durationMs;
        bool failed;
        friend bool operator==(const Report&, const Report&) = default;
    };
    void sendServiceStartStatistic(std::int64_t durationMs, bool failed) override
    {
        change([&] { m_reports.push_back({durationMs, failed}); });
    }
    std::vector<Report> reports() const
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    bool waitReports(std::size_t count) const
    {
        return waitUntil([&] { return m_reports.size() >= count; });
    }

private:
    std::vector<Report> m_reports;
};

class MockGrpcClient : public calls::sdk::GrpcClientApi {
public:
    template <class R>
    using Cb = calls::sdk::Callback<R>;

    MOCK_METHOD(void, cancelOperation, (unsigned long), (override));
    MOCK_METHOD(std::uint64_t, getInternalParams, (calls::sdk::GetInternalParamsArgs, Cb<calls::sdk::GetInternalParamsResponse>),
                (override));
    MOCK_METHOD(std::uint64_t, login, (calls::sdk::LoginArgs, Cb<calls::sdk::LoginResponse>), (override));
    MOCK_METHOD(std::uint64_t, logout, (calls::sdk::LogoutArgs, Cb<calls::sdk::LogoutResponse>), (override));
    MOCK_METHOD(std::uint64_t, startEmptyCall, (calls::sdk::StartEmptyCallArgs, Cb<calls::sdk::StartCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, startCallToUser, (calls::sdk::StartCallToPeerArgs, Cb<calls::sdk::StartCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, startCallByLink, (calls::sdk::StartCallByLinkArgs, Cb<calls::sdk::StartCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, startCallWithFastFailure,
                (calls::sdk::StartCallWithFastFailureArgs, Cb<calls::sdk::StartCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, changeMyMedia, (calls::sdk::ChangeMyMediaArgs, Cb<calls::sdk::ChangeMyMediaResponse>), (override));
    MOCK_METHOD(std::uint64_t, changeMediaSettings,
                (calls::sdk::ChangeMediaSettingsArgs, Cb<calls::sdk::ChangeMediaSettingsResponse>), (override));
    MOCK_METHOD(std::uint64_t, changeCallWindow, (calls::sdk::ChangeCallWindowArgs, Cb<calls::sdk::ChangeCallWindowResponse>),
                (override));
    MOCK_METHOD(std::uint64_t, changeVisiblePage, (calls::sdk::ChangeVisiblePageArgs, Cb<calls::sdk::ChangeVisiblePageResponse>),
                (override));
    MOCK_METHOD(std::uint64_t, changeHandState, (calls::sdk::ChangeHandStateArgs, Cb<calls::sdk::ChangeHandStateResponse>),
                (override));
    MOCK_METHOD(std::uint64_t, changeViewMode, (calls::sdk::ChangeViewModeArgs, Cb<calls::sdk::ChangeViewModeResponse>),
                (override));
    MOCK_METHOD(std::uint64_t, holdCall, (calls::sdk::HoldCallArgs, Cb<calls::sdk::ChangeCallStateResponse>), (override));
    MOCK_METHOD(std::uint64_t, resumeCall, (calls::sdk::ResumeCallArgs, Cb<calls::sdk::ChangeCallStateResponse>), (override));
    MOCK_METHOD(std::uint64_t, endCall, (calls::sdk::EndCallArgs, Cb<calls::sdk::EndCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, getStatus, (calls::sdk::GetStatusArgs, Cb<calls::sdk::StatusNotification>), (override));
    MOCK_METHOD(std::uint64_t, subscribeToStatusStream, (calls::sdk::StatusStreamArgs, Cb<calls::sdk::StatusNotification>),
                (override));
    MOCK_METHOD(std::uint64_t, subscribeToCallStream, (calls::sdk::CallStreamArgs, Cb<calls::sdk::CallNotification>), (override));
    MOCK_METHOD(std::uint64_t, processIncomingCall,
                (calls::sdk::ProcessIncomingCallArgs, Cb<calls::sdk::ProcessIncomingCallResponse>), (override));
    MOCK_METHOD(std::uint64_t, pushConfig, (calls::sdk::PushConfigArgs, Cb<calls::sdk::PushConfigResponse>), (override));
    MOCK_METHOD(std::uint64_t, pushCallMetadata, (calls::sdk::PushCallMetadataArgs, Cb<calls::sdk::PushCallMetadataResponse>),
                (override));
    MOCK_METHOD(std::uint64_t, setupDataChannel, (Cb<calls::sdk::DataNotification>), (override));
    MOCK_METHOD(std::uint64_t, provide, (calls::sdk::DataCallToken, Cb<calls::sdk::DataNotification>), (override));
    MOCK_METHOD(std::uint64_t, provide, (calls::sdk::DataUsersInfo, Cb<calls::sdk::DataNotification>), (override));
    MOCK_METHOD(std::uint64_t, provide, (calls::sdk::DataContactListPage, Cb<calls::sdk::DataNotification>), (override));
    MOCK_METHOD(std::uint64_t, provide, (calls::sdk::DataContactListPageError, Cb<calls::sdk::DataNotification>), (override));
    MOCK_METHOD(std::uint64_t, provide, (calls::sdk::DataContactListClosed, Cb<calls::sdk::DataNotification>), (override));
    MOCK_METHOD(std::uint64_t, subscribeToPartyStream, (calls::sdk::PartyStreamArgs, Cb<calls::sdk::PartyNotification>),
                (override));
    MOCK_METHOD(std::uint64_t, sendDiagnosticsReport,
                (calls::sdk::SendDiagnosticsReportArgs, Cb<calls::sdk::SendDiagnosticsReportResponse>), (override));
    MOCK_METHOD(std::uint64_t, provide, (calls::sdk::DataUsersAvatars, Cb<calls::sdk::DataNotification>), (override));
};

// Records the events posted to it.
class PostedEvents final : public Application::States::IStateController, public Waitable {
public:
    void addObserver(std::weak_ptr<Application::States::IStateObserver>) override {}
    void removeObserver(std::weak_ptr<Application::States::IStateObserver>) override {}
    void setInitialState(std::shared_ptr<Application::States::IState>) override {}
    void start() override {}
    void wait() override {}
    void processEvent(Application::States::EventId event) override
    {
        change([&] { m_events.push_back(event); });
    }
    void onEnterState(Application::States::StateId, Application::States::EventId) override {}
    void onLeaveState(Application::States::StateId) override {}
    std::vector<Application::States::EventId> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::vector<Application::States::EventId> m_events;
};

// The text of the CheckException that `make` throws, or "accepted" when it throws none.
template <class Make>
std::string checkMessage(Make make)
{
    try {
        make();
    } catch (const Utilities::CheckException& error) {
        return error.what();
    }
    return "accepted";
}

// The requests of one kind that reached the mocked client, with their answer callbacks.
template <class Args, class Response>
struct Captured {
    std::vector<Args> args;
    std::vector<calls::sdk::Callback<Response>> answers;

    // The mock's action: keeps the request and answers with `id`.
    auto keep(std::uint64_t id)
    {
        return [this, id](Args request, calls::sdk::Callback<Response> callback) {
            args.push_back(std::move(request));
            answers.push_back(std::move(callback));
            return id;
        };
    }
};

// A status as the service sends it: every part the first status must carry.
inline calls::sdk::StatusNotification fullStatus()
{
    calls::sdk::StatusNotification status;
    status.health = 1;
    status.loggedUsers = std::set<std::string>{"42", "7"};
    status.activeCalls = std::set<std::string>{};
    status.microphones = std::vector<std::string>{"mic"};
    status.speakers = std::vector<std::string>{"speaker"};
    status.cameras = std::vector<std::string>{"cam"};
    return status;
}

} // namespace CallsTest

#pragma once

// Test doubles for the call side: a calls thread that the test itself drives, an RPC client that
// keeps every request with its callback so the test can answer, timers the test fires, and a state
// machine that only records events.

#include <gmock/gmock.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "callsmanager/calls_thread.h"
#include "fakes.h"
#include "foundation/timers.h"
#include "rpc/client.h"
#include "states/state_controller.h"

namespace CallsTest {

// The test's own thread is the calls thread; work posted from elsewhere, or queued, waits until
// the test drains the queue.
class ManualCallsThread final : public Calls::ICallsThreadScheduler {
public:
    bool isCallsThread() const override { return std::this_thread::get_id() == m_owner; }
    void dispatchToCallsThread(std::function<void()> task) override
    {
        if (isCallsThread()) {
            task();
            return;
        }
        invokeInCallsThread(std::move(task));
    }
    void invokeInCallsThread(std::function<void()> task) override
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    void stop() override {}

    // Runs queued work, and the work it queues, until none is left.
    void drain()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(m_mutex);
                if (m_tasks.empty()) {
                    return;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }
    std::size_t pending() const
    {
        std::lock_guard lock(m_mutex);
        return m_tasks.size();
    }

private:
    const std::thread::id m_owner = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};

// Runs `work` on a thread of its own, as the RPC library runs its callbacks, and waits for it.
template <class Work>
void onRpcThread(Work work)
{
    std::thread thread(std::move(work));
    thread.join();
}

template <class Args, class Response>
struct Recorded {
    Args args;
    calls::sdk::Callback<Response> callback;
    std::uint64_t id = 0;

    // Answers as the RPC library does: from its own thread.
    void answer(const Response& response) const
    {
        onRpcThread([&] { callback(response); });
    }
};

// An answer of the service with its result code and, when given, its own error code.
template <class Response>
Response responseWith(std::int32_t apiError, std::optional<std::int64_t> errorCode = {})
{
    Response response;
    response.apiError = apiError;
    response.errorCode = errorCode;
    return response;
}

// Keeps every request; answers only when the test says so. While disconnected it takes nothing,
// returns 0 and drops the callback, as the real client does without a connection.
class RecordingClient final : public calls::sdk::GrpcClientApi {
public:
    template <class Args, class Response>
    using List = std::vector<Recorded<Args, Response>>;
    using Notification = calls::sdk::DataNotification;

    void setConnected(bool connected)
    {
        std::lock_guard lock(m_mutex);
        m_connected = connected;
    }

    void cancelOperation(unsigned long id) override
    {
        std::lock_guard lock(m_mutex);
        cancelled.push_back(id);
    }
    std::uint64_t getInternalParams(calls::sdk::GetInternalParamsArgs,
                                    calls::sdk::Callback<calls::sdk::GetInternalParamsResponse>) override
    {
        return 0;
    }
    std::uint64_t login(calls::sdk::LoginArgs args, calls::sdk::Callback<calls::sdk::LoginResponse> callback) override
    {
        return record(logins, std::move(args), std::move(callback));
    }
    std::uint64_t logout(calls::sdk::LogoutArgs args, calls::sdk::Callback<calls::sdk::LogoutResponse> callback) override
    {
        return record(logouts, std::move(args), std::move(callback));
    }
    std::uint64_t startEmptyCall(calls::sdk::StartEmptyCallArgs args,
                                 calls::sdk::Callback<calls::sdk::StartCallResponse> callback) override
    {
        return record(emptyCalls, std::move(args), std::move(callback));
    }
    std::uint64_t startCallToUser(calls::sdk::StartCallToPeerArgs args,
                                  calls::sdk::Callback<calls::sdk::StartCallResponse> callback) override
    {
        return record(callsToUser, std::move(args), std::move(callback));
    }
    std::uint64_t startCallByLink(calls::sdk::StartCallByLinkArgs args,
                                  calls::sdk::Callback<calls::sdk::StartCallResponse> callback) override
    {
        return record(callsByLink, std::move(args), std::move(callback));
    }
    std::uint64_t startCallWithFastFailure(calls::sdk::StartCallWithFastFailureArgs args,
                                           calls::sdk::Callback<calls::sdk::StartCallResponse> callback) override
    {
        return record(failedCalls, std::move(args), std::move(callback));
    }
    std::uint64_t changeMyMedia(calls::sdk::ChangeMyMediaArgs, calls::sdk::Callback<calls::sdk::ChangeMyMediaResponse>) override
    {
        return 0;
    }
    std::uint64_t changeMediaSettings(calls::sdk::ChangeMediaSettingsArgs,
                                      calls::sdk::Callback<calls::sdk::ChangeMediaSettingsResponse>) override
    {
        return 0;
    }
    std::uint64_t changeCallWindow(calls::sdk::ChangeCallWindowArgs,
                                   calls::sdk::Callback<calls::sdk::ChangeCallWindowResponse>) override
    {
        return 0;
    }
    std::uint64_t changeVisiblePage(calls::sdk::ChangeVisiblePageArgs,
                                    calls::sdk::Callback<calls::sdk::ChangeVisiblePageResponse>) override
    {
        return 0;
    }
    std::uint64_t changeHandState(calls::sdk::ChangeHandStateArgs,
                                  calls::sdk::Callback<calls::sdk::ChangeHandStateResponse>) override
    {
        return 0;
    }
    std::uint64_t changeViewMode(calls::sdk::ChangeViewModeArgs,
                                 calls::sdk::Callback<calls::sdk::ChangeViewModeResponse>) override
    {
        return 0;
    }
    std::uint64_t holdCall(calls::sdk::HoldCallArgs args,
                           calls::sdk::Callback<calls::sdk::ChangeCallStateResponse> callback) override
    {
        return record(holds, std::move(args), std::move(callback));
    }
    std::uint64_t resumeCall(calls::sdk::ResumeCallArgs args,
                             calls::sdk::Callback<calls::sdk::ChangeCallStateResponse> callback) override
    {
        return record(resumes, std::move(args), std::move(callback));
    }
    std::uint64_t endCall(calls::sdk::EndCallArgs args, calls::sdk::Callback<calls::sdk::EndCallResponse> callback) override
    {
        return record(ends, std::move(args), std::move(callback));
    }
    std::uint64_t getStatus(calls::sdk::GetStatusArgs, calls::sdk::Callback<calls::sdk::StatusNotification>) override
    {
        return 0;
    }
    std::uint64_t subscribeToStatusStream(calls::sdk::StatusStreamArgs,
                                          calls::sdk::Callback<calls::sdk::StatusNotification>) override
    {
        return 0;
    }
    std::uint64_t subscribeToCallStream(calls::sdk::CallStreamArgs args,
                                        calls::sdk::Callback<calls::sdk::CallNotification> callback) override
    {
        return record(callStreams, std::move(args), std::move(callback));
    }
    std::uint64_t processIncomingCall(calls::sdk::ProcessIncomingCallArgs args,
                                      calls::sdk::Callback<calls::sdk::ProcessIncomingCallResponse> callback) override
    {
        return record(incoming, std::move(args), std::move(callback));
    }
    std::uint64_t pushConfig(calls::sdk::PushConfigArgs args,
                             calls::sdk::Callback<calls::sdk::PushConfigResponse> callback) override
    {
        return record(configs, std::move(args), std::move(callback));
    }
    std::uint64_t pushCallMetadata(calls::sdk::PushCallMetadataArgs args,
                                   calls::sdk::Callback<calls::sdk::PushCallMetadataResponse> callback) override
    {
        return record(metadata, std::move(args), std::move(callback));
    }
    std::uint64_t setupDataChannel(calls::sdk::Callback<Notification> callback) override
    {
        return record(dataChannels, 0, std::move(callback));
    }
    std::uint64_t provide(calls::sdk::DataCallToken data, calls::sdk::Callback<Notification> callback) override
    {
        return record(tokens, std::move(data), std::move(callback));
    }
    std::uint64_t provide(calls::sdk::DataUsersInfo data, calls::sdk::Callback<Notification> callback) override
    {
        return record(usersInfos, std::move(data), std::move(callback));
    }
    std::uint64_t provide(calls::sdk::DataContactListPage data, calls::sdk::Callback<Notification> callback) override
    {
        return record(contactPages, std::move(data), std::move(callback));
    }
    std::uint64_t provide(calls::sdk::DataContactListPageError, calls::sdk::Callback<Notification>) override { return 0; }
    std::uint64_t provide(calls::sdk::DataContactListClosed, calls::sdk::Callback<Notification>) override { return 0; }
    std::uint64_t subscribeToPartyStream(calls::sdk::PartyStreamArgs args,
                                         calls::sdk::Callback<calls::sdk::PartyNotification> callback) override
    {
        return record(partyStreams, std::move(args), std::move(callback));
    }
    std::uint64_t sendDiagnosticsReport(calls::sdk::SendDiagnosticsReportArgs,
                                        calls::sdk::Callback<calls::sdk::SendDiagnosticsReportResponse>) override
    {
        return 0;
    }
    std::uint64_t provide(calls::sdk::DataUsersAvatars, calls::sdk::Callback<Notification>) override { return 0; }

    // Under the client's lock, because requests may come from several threads.
    template <class F>
    auto read(F f) const
    {
        std::lock_guard lock(m_mutex);
        return f();
    }

    List<calls::sdk::LoginArgs, calls::sdk::LoginResponse> logins;
    List<calls::sdk::LogoutArgs, calls::sdk::LogoutResponse> logouts;
    List<calls::sdk::PushConfigArgs, calls::sdk::PushConfigResponse> configs;
    List<calls::sdk::StartEmptyCallArgs, calls::sdk::StartCallResponse> emptyCalls;
    List<calls::sdk::StartCallToPeerArgs, calls::sdk::StartCallResponse> callsToUser;
    List<calls::sdk::StartCallByLinkArgs, calls::sdk::StartCallResponse> callsByLink;
    List<calls::sdk::StartCallWithFastFailureArgs, calls::sdk::StartCallResponse> failedCalls;
    List<calls::sdk::HoldCallArgs, calls::sdk::ChangeCallStateResponse> holds;
    List<calls::sdk::ResumeCallArgs, calls::sdk::ChangeCallStateResponse> resumes;
    List<calls::sdk::EndCallArgs, calls::sdk::EndCallResponse> ends;
    List<calls::sdk::CallStreamArgs, calls::sdk::CallNotification> callStreams;
    List<calls::sdk::PartyStreamArgs, calls::sdk::PartyNotification> partyStreams;
    List<calls::sdk::ProcessIncomingCallArgs, calls::sdk::ProcessIncomingCallResponse> incoming;
    List<calls::sdk::PushCallMetadataArgs, calls::sdk::PushCallMetadataResponse> metadata;
    List<int, Notification> dataChannels;
    List<calls::sdk::DataCallToken, Notification> tokens;
    List<calls::sdk::DataUsersInfo, Notification> usersInfos;
    List<calls::sdk::DataContactListPage, Notification> contactPages;
    std::vector<unsigned long> cancelled;

private:
    template <class Args, class Response>
    std::uint64_t record(List<Args, Response>& list, Args args, calls::sdk::Callback<Response> callback)
    {
        std::lock_guard lock(m_mutex);
        if (!m_connected) {
            return 0;
        }
        const auto id = ++m_lastId;
        list.push_back({std::move(args), std::move(callback), id});
        return id;
    }

    mutable std::mutex m_mutex;
    bool m_connected = true;
    std::uint64_t m_lastId = 100;
};

// Hands out FakeTimers and keeps them for the test, in creation order.
class FakeTimerFactory final : public Utilities::Timers::ITimerFactory {
public:
    std::shared_ptr<Utilities::Timers::ITimer> createTimer(std::chrono::milliseconds interval,
                                                           Utilities::Timers::ITimer::WorkMode mode) override
    {
        auto timer = std::make_shared<FakeTimer>();
        std::lock_guard lock(m_mutex);
        intervals.push_back(interval);
        modes.push_back(mode);
        timers.push_back(timer);
        return timer;
    }

    std::vector<std::shared_ptr<FakeTimer>> timers;
    std::vector<std::chrono::milliseconds> intervals;
    std::vector<Utilities::Timers::ITimer::WorkMode> modes;

private:
    std::mutex m_mutex;
};

// Only records the events it is asked to process.
class RecordingStateController final : public Application::States::IStateController {
public:
    void onEnterState(Application::States::StateId, Application::States::EventId) override {}
    void onLeaveState(Application::States::StateId) override {}
    void addObserver(std::weak_ptr<Application::States::IStateObserver>) override {}
    void removeObserver(std::weak_ptr<Application::States::IStateObserver>) override {}
    void setInitialState(std::shared_ptr<Application::States::IState>) override {}
    void start() override {}
    void wait() override {}
    void processEvent(Application::States::EventId event) override
    {
        std::lock_guard lock(m_mutex);
        events.push_back(event);
    }
    std::vector<Application::States::EventId> processed() const
    {
        std::lock_guard lock(m_mutex);
        return events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Application::States::EventId> events;
};

} // namespace CallsTest

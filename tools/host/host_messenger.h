#pragma once

// What the messenger contributes to the calls library: observers that print every notification,
// and a data provider that answers the service's data requests for the logged-in user.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "callsmanager/calls_manager.h"

namespace CallsHost {

// One line per event on standard output, whole even when events come from several threads.
class Printer {
public:
    void line(const std::string& text);
};

class StateObserver final : public Calls::ICallStateObserver {
public:
    explicit StateObserver(Printer& printer)
        : m_printer(printer)
    {
    }

    void onTryCall(OvTypes::Calls::CallTarget target, bool audioOnly) override;
    void onCallPrepared(Calls::StreamId streamId, std::string callId) override;
    void onCallStarted(Calls::StreamId streamId, std::string callId, OvTypes::Calls::SessionState state,
                       std::string requestId) override;
    void onCallAccepted(Calls::StreamId streamId, std::string callId, std::string requestId) override;
    void onCallHeld(Calls::StreamId streamId) override;
    void onCallResumed(Calls::StreamId streamId, OvTypes::Calls::SessionState state) override;
    void onCallHeldBySelfChanged(Calls::StreamId streamId, bool heldBySelf) override;
    void onCallFinished(Calls::StreamId streamId, OvTypes::Calls::SessionState state, OvTypes::Calls::PostCallAction action,
                        std::string callId) override;
    void onCallFailed(Calls::StreamId streamId, OvTypes::Calls::CallFailedReason reason, OvTypes::Calls::SessionState state,
                      std::string requestId) override;
    void onCallStartTimeChanged(Calls::StreamId streamId, std::int64_t startTs) override;
    void onCallRequestIdChanged(Calls::StreamId streamId, std::string requestId) override;

private:
    Printer& m_printer;
};

class NotificationsObserver final : public Calls::ICallNotificationsObserver {
public:
    explicit NotificationsObserver(Printer& printer)
        : m_printer(printer)
    {
    }

    void onCameraStateChanged(Calls::StreamId streamId, bool on) override;
    void onMicrophoneStateChanged(Calls::StreamId streamId, bool on) override;
    void onScreencastStateChanged(Calls::StreamId streamId, bool on) override;
    void onHandStateChanged(Calls::StreamId streamId, bool raised) override;
    void onViewModeChanged(Calls::StreamId streamId, OvTypes::Calls::ViewModeParameters parameters) override;
    void onMicrophoneFlagsChanged(Calls::StreamId streamId, int flags) override;
    void onCameraFlagsChanged(Calls::StreamId streamId, int flags) override;
    void onScreencastFlagsChanged(Calls::StreamId streamId, int flags) override;
    void onParticipantsChanged(Calls::StreamId streamId, OvTypes::Calls::ParticipantsParameters parameters) override;
    void onNetworkQualityChanged(std::string callId, std::int32_t quality) override;
    void onLinkStatusChanged(std::string callId, std::int32_t linkStatus) override;
    void onOpenChat(OvTypes::ContactId id) override;
    void onAddParticipants(std::string callId, Calls::CallCandidatesData data) override;
    void onNeedCreateCallLink(std::string callId) override;
    void onJoinLinkChanged(Calls::StreamId streamId, std::string link) override;

private:
    Printer& m_printer;
};

class ParametersObserver final : public Calls::ISdkParamsObserver {
public:
    explicit ParametersObserver(Printer& printer)
        : m_printer(printer)
    {
    }
    void onSdkParamChanged(Calls::SdkParamId id, Calls::SdkParamValue value) override;

private:
    Printer& m_printer;
    std::mutex m_mutex;
    std::optional<bool> m_connected;
};

// Told each time the service has come up (or failed to); the host then knows its calls can go.
class StartStatistics final : public Calls::ICallsStatisticSender {
public:
    StartStatistics(Printer& printer, std::function<void()> onRunning)
        : m_printer(printer)
        , m_onRunning(std::move(onRunning))
    {
    }
    void sendServiceStartStatistic(std::int64_t durationMs, bool failed) override;

private:
    Printer& m_printer;
    std::function<void()> m_onRunning;
};

// The messenger's data for one user: its call token, names of the people the service asks about,
// its contacts, and the session the service wants kept.
class DataProvider final : public Calls::ICallsDataProvider {
public:
    DataProvider(Printer& printer, std::string callToken, std::string endpoint, std::vector<std::int64_t> contacts);

    void storeSession(Calls::SessionInfo session) override;
    void requestCallToken(bool mayUseCached, std::function<void(Calls::CallsConfiguration)> callback) override;
    void requestUsersInfo(const std::vector<OvTypes::ContactId>& ids,
                          std::function<void(std::vector<Calls::UserInfo>)> callback) override;
    void requestProductSpecificData(const std::vector<OvTypes::ContactId>& ids,
                                    std::function<void(std::map<OvTypes::ContactId, std::string>)> callback) override;
    void requestCallCandidates(std::function<void(std::vector<Calls::CallParticipantCandidate>)> callback) override;

private:
    Printer& m_printer;
    const std::string m_callToken;
    const std::string m_endpoint;
    const std::vector<std::int64_t> m_contacts;
    std::mutex m_mutex;
    std::optional<Calls::SessionInfo> m_session;
};

std::string describe(const Calls::OperationResult& result);

} // namespace CallsHost

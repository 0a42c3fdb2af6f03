#include "host_messenger.h"

#include <fmt/format.h>

#include <cstdio>
#include <utility>

namespace CallsHost {
namespace {

int number(auto value) { return static_cast<int>(value); }

std::string targetText(const OvTypes::Calls::CallTarget& target)
{
    return std::visit(
        [](auto id) {
            using Id = decltype(id);
            return fmt::format("{}:{}", std::is_same_v<Id, OvTypes::ChatId> ? "chat" : "user", id.value());
        },
        target);
}

std::string namesOf(const std::vector<OvTypes::ContactId>& ids)
{
    std::string text;
    for (const auto id : ids) {
        text += (text.empty() ? "" : ",") + id.toString();
    }
    return text;
}

} // namespace

void Printer::line(const std::string& text)
{
    // One write per line keeps lines whole between threads.
    const std::string whole = text + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

std::string describe(const Calls::OperationResult& result)
{
    static constexpr const char* kCodes[] = {"success", "code-1", "send-failed", "service-error", "service-not-running"};
    const char* code = result.code < std::size(kCodes) ? kCodes[result.code] : "unknown";
    return fmt::format("result={} stream={}", code, result.streamId);
}

void StateObserver::onTryCall(OvTypes::Calls::CallTarget target, bool audioOnly)
{
    m_printer.line(fmt::format("call-state: trying target={} audio-only={}", targetText(target), audioOnly));
}

void StateObserver::onCallPrepared(Calls::StreamId streamId, std::string callId)
{
    m_printer.line(fmt::format("call-state: prepared stream={} call={}", streamId, callId));
}

void StateObserver::onCallStarted(Calls::StreamId streamId, std::string callId, OvTypes::Calls::SessionState state,
                                  std::string requestId)
{
    m_printer.line(
        fmt::format("call-state: started stream={} call={} state={} request={}", streamId, callId, number(state), requestId));
}

void StateObserver::onCallAccepted(Calls::StreamId streamId, std::string callId, std::string requestId)
{
    m_printer.line(fmt::format("call-state: accepted stream={} call={} request={}", streamId, callId, requestId));
}

void StateObserver::onCallHeld(Calls::StreamId streamId) { m_printer.line(fmt::format("call-state: held stream={}", streamId)); }

void StateObserver::onCallResumed(Calls::StreamId streamId, OvTypes::Calls::SessionState state)
{
    m_printer.line(fmt::format("call-state: resumed stream={} state={}", streamId, number(state)));
}

void StateObserver::onCallHeldBySelfChanged(Calls::StreamId streamId, bool heldBySelf)
{
    m_printer.line(fmt::format("call-state: held-by-self stream={} value={}", streamId, heldBySelf));
}

void StateObserver::onCallFinished(Calls::StreamId streamId, OvTypes::Calls::SessionState state,
                                   OvTypes::Calls::PostCallAction action, std::string callId)
{
    m_printer.line(fmt::format("call-state: finished stream={} state={} post-call-action={} call={}", streamId, number(state),
                               number(action), callId));
}

void StateObserver::onCallFailed(Calls::StreamId streamId, OvTypes::Calls::CallFailedReason reason,
                                 OvTypes::Calls::SessionState state, std::string requestId)
{
    m_printer.line(fmt::format("call-state: failed stream={} reason={} state={} request={}", streamId, number(reason),
                               number(state), requestId));
}

void StateObserver::onCallStartTimeChanged(Calls::StreamId streamId, std::int64_t startTs)
{
    m_printer.line(fmt::format("call-state: start-time stream={} value={}", streamId, startTs));
}

void StateObserver::onCallRequestIdChanged(Calls::StreamId streamId, std::string requestId)
{
    m_printer.line(fmt::format("call-state: request-id stream={} request={}", streamId, requestId));
}

void NotificationsObserver::onCameraStateChanged(Calls::StreamId streamId, bool on)
{
    m_printer.line(fmt::format("notification: camera stream={} on={}", streamId, on));
}

void NotificationsObserver::onMicrophoneStateChanged(Calls::StreamId streamId, bool on)
{
    m_printer.line(fmt::format("notification: microphone stream={} on={}", streamId, on));
}

void NotificationsObserver::onScreencastStateChanged(Calls::StreamId streamId, bool on)
{
    m_printer.line(fmt::format("notification: screencast stream={} on={}", streamId, on));
}

void NotificationsObserver::onHandStateChanged(Calls::StreamId streamId, bool raised)
{
    m_printer.line(fmt::format("notification: hand stream={} raised={}", streamId, raised));
}

void NotificationsObserver::onViewModeChanged(Calls::StreamId streamId, OvTypes::Calls::ViewModeParameters parameters)
{
    m_printer.line(fmt::format("notification: view-mode stream={} list={}/{} grid={}/{} grid-view={}", streamId,
                               parameters.listCurrentPage, parameters.listPageCount, parameters.gridCurrentPage,
                               parameters.gridPageCount, parameters.viewModeFlag));
}

void NotificationsObserver::onMicrophoneFlagsChanged(Calls::StreamId streamId, int flags)
{
    m_printer.line(fmt::format("notification: microphone-flags stream={} flags={}", streamId, flags));
}

void NotificationsObserver::onCameraFlagsChanged(Calls::StreamId streamId, int flags)
{
    m_printer.line(fmt::format("notification: camera-flags stream={} flags={}", streamId, flags));
}

void NotificationsObserver::onScreencastFlagsChanged(Calls::StreamId streamId, int flags)
{
    m_printer.line(fmt::format("notification: screencast-flags stream={} flags={}", streamId, flags));
}

void NotificationsObserver::onParticipantsChanged(Calls::StreamId streamId, OvTypes::Calls::ParticipantsParameters parameters)
{
    std::string updated;
    for (const auto& party : parameters.updated) {
        updated += fmt::format("{}{}:{}", updated.empty() ? "" : ",", party.id.value(), party.active);
    }
    m_printer.line(fmt::format("notification: participants stream={} updated={} removed={}", streamId, updated,
                               namesOf(parameters.removed)));
}

void NotificationsObserver::onNetworkQualityChanged(std::string callId, std::int32_t quality)
{
    m_printer.line(fmt::format("notification: network-quality call={} good={}", callId, quality));
}

void NotificationsObserver::onLinkStatusChanged(std::string callId, std::int32_t linkStatus)
{
    m_printer.line(fmt::format("notification: link-status call={} up={}", callId, linkStatus));
}

void NotificationsObserver::onOpenChat(OvTypes::ContactId id)
{
    m_printer.line(fmt::format("notification: open-chat contact={}", id.value()));
}

void NotificationsObserver::onAddParticipants(std::string callId, Calls::CallCandidatesData data)
{
    std::string chats;
    for (const auto chat : data.chats) {
        chats += (chats.empty() ? "" : ",") + chat.toString();
    }
    m_printer.line(
        fmt::format("notification: add-participants call={} contacts={} chats={}", callId, namesOf(data.contacts), chats));
}

void NotificationsObserver::onNeedCreateCallLink(std::string callId)
{
    m_printer.line(fmt::format("notification: create-call-link call={}", callId));
}

void NotificationsObserver::onJoinLinkChanged(Calls::StreamId streamId, std::string link)
{
    m_printer.line(fmt::format("notification: join-link stream={} link={}", streamId, link));
}

void ParametersObserver::onSdkParamChanged(Calls::SdkParamId id, Calls::SdkParamValue value)
{
    if (id != Calls::SdkParamId::ServiceConnected) {
        return;
    }
    const auto* connected = std::get_if<bool>(&value);
    if (connected == nullptr) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_connected == *connected) {
            return;
        }
        m_connected = *connected;
    }
    m_printer.line(*connected ? "service: connected" : "service: disconnected");
}

void StartStatistics::sendServiceStartStatistic(std::int64_t durationMs, bool failed)
{
    m_printer.line(failed ? std::string("service: start failed") : fmt::format("service: running after {} ms", durationMs));
    if (!failed) {
        m_onRunning();
    }
}

DataProvider::DataProvider(Printer& printer, std::string callToken, std::string endpoint, std::vector<std::int64_t> contacts)
    : m_printer(printer)
    , m_callToken(std::move(callToken))
    , m_endpoint(std::move(endpoint))
    , m_contacts(std::move(contacts))
{
}

void DataProvider::storeSession(Calls::SessionInfo session)
{
    m_printer.line(fmt::format("data: session stored number={}", session.sessionNumber));
    std::lock_guard lock(m_mutex);
    m_session = std::move(session);
}

void DataProvider::requestCallToken(bool mayUseCached, std::function<void(Calls::CallsConfiguration)> callback)
{
    m_printer.line(fmt::format("data: call token asked cached-allowed={}", mayUseCached));
    Calls::CallsConfiguration configuration{m_callToken, m_endpoint, std::nullopt};
    {
        std::lock_guard lock(m_mutex);
        configuration.sessionInfo = m_session;
    }
    callback(std::move(configuration));
}

void DataProvider::requestUsersInfo(const std::vector<OvTypes::ContactId>& ids,
                                    std::function<void(std::vector<Calls::UserInfo>)> callback)
{
    m_printer.line(fmt::format("data: users asked ids={}", namesOf(ids)));
    std::vector<Calls::UserInfo> users;
    for (const auto id : ids) {
        users.push_back({id, 0, "", "User", id.toString()});
    }
    callback(std::move(users));
}

void DataProvider::requestProductSpecificData(const std::vector<OvTypes::ContactId>&,
                                              std::function<void(std::map<OvTypes::ContactId, std::string>)> callback)
{
    callback({});
}

void DataProvider::requestCallCandidates(std::function<void(std::vector<Calls::CallParticipantCandidate>)> callback)
{
    m_printer.line("data: contacts asked");
    std::vector<Calls::CallParticipantCandidate> candidates;
    for (const auto id : m_contacts) {
        Calls::CallParticipantCandidate candidate;
        candidate.contactId = id;
        candidate.name = "User " + std::to_string(id);
        candidates.push_back(std::move(candidate));
    }
    callback(std::move(candidates));
}

} // namespace CallsHost

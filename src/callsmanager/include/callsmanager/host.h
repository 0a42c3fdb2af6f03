#pragma once

// Interfaces that the messenger implements and the calls manager calls.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "callsmanager/call_types.h"
#include "callsmanager/contact_id.h"

#include "platform/export.h"

namespace Calls {

// The file name of the calls service program, without folder.
class RUDIV_EXPORT ICallsExecutableNameProvider {
public:
    virtual ~ICallsExecutableNameProvider() = default;
    virtual std::string getExecutableName() const = 0;
};

class RUDIV_EXPORT ICallsStatisticSender {
public:
    virtual ~ICallsStatisticSender() = default;
    // How long the calls service took to come up, or that it failed to (duration 0).
    virtual void sendServiceStartStatistic(std::int64_t durationMs, bool failed) = 0;
};

// What happens to the calls of one messenger user. Called on the calls thread.
class RUDIV_EXPORT ICallStateObserver {
public:
    virtual ~ICallStateObserver() = default;
    virtual void onTryCall(OvTypes::Calls::CallTarget target, bool audioOnly) = 0;
    virtual void onCallPrepared(StreamId streamId, std::string callId) = 0;
    virtual void onCallStarted(StreamId streamId, std::string callId, OvTypes::Calls::SessionState state,
                               std::string requestId) = 0;
    virtual void onCallAccepted(StreamId streamId, std::string callId, std::string requestId) = 0;
    virtual void onCallHeld(StreamId streamId) = 0;
    virtual void onCallResumed(StreamId streamId, OvTypes::Calls::SessionState state) = 0;
    virtual void onCallHeldBySelfChanged(StreamId streamId, bool heldBySelf) = 0;
    virtual void onCallFinished(StreamId streamId, OvTypes::Calls::SessionState state, OvTypes::Calls::PostCallAction action,
                                std::string callId) = 0;
    virtual void onCallFailed(StreamId streamId, OvTypes::Calls::CallFailedReason reason, OvTypes::Calls::SessionState state,
                              std::string requestId) = 0;
    virtual void onCallStartTimeChanged(StreamId streamId, std::int64_t startTs) = 0;
    virtual void onCallRequestIdChanged(StreamId streamId, std::string requestId) = 0;
};

// The details of a user's calls and the service's requests that only the messenger can serve.
// Stream notifications come on the calls thread; onOpenChat for a contact comes on the thread that
// delivered the service's request.
class RUDIV_EXPORT ICallNotificationsObserver {
public:
    virtual ~ICallNotificationsObserver() = default;
    virtual void onCameraStateChanged(StreamId streamId, bool on) = 0;
    virtual void onMicrophoneStateChanged(StreamId streamId, bool on) = 0;
    virtual void onScreencastStateChanged(StreamId streamId, bool on) = 0;
    virtual void onHandStateChanged(StreamId streamId, bool raised) = 0;
    virtual void onViewModeChanged(StreamId streamId, OvTypes::Calls::ViewModeParameters parameters) = 0;
    virtual void onMicrophoneFlagsChanged(StreamId streamId, int flags) = 0;
    virtual void onCameraFlagsChanged(StreamId streamId, int flags) = 0;
    virtual void onScreencastFlagsChanged(StreamId streamId, int flags) = 0;
    virtual void onParticipantsChanged(StreamId streamId, OvTypes::Calls::ParticipantsParameters parameters) = 0;
    // Codes 1 (good, up) or 0.
    virtual void onNetworkQualityChanged(std::string callId, std::int32_t quality) = 0;
    virtual void onLinkStatusChanged(std::string callId, std::int32_t linkStatus) = 0;
    virtual void onOpenChat(OvTypes::ContactId id) = 0;
    virtual void onAddParticipants(std::string callId, CallCandidatesData data) = 0;
    virtual void onNeedCreateCallLink(std::string callId) = 0;
    virtual void onJoinLinkChanged(StreamId streamId, std::string link) = 0;
};

class RUDIV_EXPORT IIncomingCallObserver {
public:
    virtual ~IIncomingCallObserver() = default;
};

// The data of one messenger user that the calls service asks for. A callback may be called on any
// thread, later or never.
class RUDIV_EXPORT ICallsDataProvider {
public:
    virtual ~ICallsDataProvider() = default;
    virtual void storeSession(SessionInfo session) = 0;
    virtual void requestCallToken(bool mayUseCached, std::function<void(CallsConfiguration)> callback) = 0;
    virtual void requestUsersInfo(const std::vector<OvTypes::ContactId>& ids,
                                  std::function<void(std::vector<UserInfo>)> callback) = 0;
    virtual void requestProductSpecificData(const std::vector<OvTypes::ContactId>& ids,
                                            std::function<void(std::map<OvTypes::ContactId, std::string>)> callback) = 0;
    virtual void requestCallCandidates(std::function<void(std::vector<CallParticipantCandidate>)> callback) = 0;
};

} // namespace Calls

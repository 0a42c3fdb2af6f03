#pragma once

// Mocks of what the messenger implements or is handed: observers, data providers, the call
// initiator and the authorizer.

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "callsmanager/call_initiator.h"
#include "callsmanager/host.h"

namespace CallsTest {

class MockCallStateObserver : public Calls::ICallStateObserver {
public:
    MOCK_METHOD(void, onTryCall, (OvTypes::Calls::CallTarget, bool), (override));
    MOCK_METHOD(void, onCallPrepared, (Calls::StreamId, std::string), (override));
    MOCK_METHOD(void, onCallStarted, (Calls::StreamId, std::string, OvTypes::Calls::SessionState, std::string), (override));
    MOCK_METHOD(void, onCallAccepted, (Calls::StreamId, std::string, std::string), (override));
    MOCK_METHOD(void, onCallHeld, (Calls::StreamId), (override));
    MOCK_METHOD(void, onCallResumed, (Calls::StreamId, OvTypes::Calls::SessionState), (override));
    MOCK_METHOD(void, onCallHeldBySelfChanged, (Calls::StreamId, bool), (override));
    MOCK_METHOD(void, onCallFinished,
                (Calls::StreamId, OvTypes::Calls::SessionState, OvTypes::Calls::PostCallAction, std::string), (override));
    MOCK_METHOD(void, onCallFailed,
                (Calls::StreamId, OvTypes::Calls::CallFailedReason, OvTypes::Calls::SessionState, std::string), (override));
    MOCK_METHOD(void, onCallStartTimeChanged, (Calls::StreamId, std::int64_t), (override));
    MOCK_METHOD(void, onCallRequestIdChanged, (Calls::StreamId, std::string), (override));
};

class MockCallNotificationsObserver : public Calls::ICallNotificationsObserver {
public:
    MOCK_METHOD(void, onCameraStateChanged, (Calls::StreamId, bool), (override));
    MOCK_METHOD(void, onMicrophoneStateChanged, (Calls::StreamId, bool), (override));
    MOCK_METHOD(void, onScreencastStateChanged, (Calls::StreamId, bool), (override));
    MOCK_METHOD(void, onHandStateChanged, (Calls::StreamId, bool), (override));
    MOCK_METHOD(void, onViewModeChanged, (Calls::StreamId, OvTypes::Calls::ViewModeParameters), (override));
    MOCK_METHOD(void, onMicrophoneFlagsChanged, (Calls::StreamId, int), (override));
    MOCK_METHOD(void, onCameraFlagsChanged, (Calls::StreamId, int), (override));
    MOCK_METHOD(void, onScreencastFlagsChanged, (Calls::StreamId, int), (override));
    MOCK_METHOD(void, onParticipantsChanged, (Calls::StreamId, OvTypes::Calls::ParticipantsParameters), (override));
    MOCK_METHOD(void, onNetworkQualityChanged, (std::string, std::int32_t), (override));
    MOCK_METHOD(void, onLinkStatusChanged, (std::string, std::int32_t), (override));
    MOCK_METHOD(void, onOpenChat, (OvTypes::ContactId), (override));
    MOCK_METHOD(void, onAddParticipants, (std::string, Calls::CallCandidatesData), (override));
    MOCK_METHOD(void, onNeedCreateCallLink, (std::string), (override));
    MOCK_METHOD(void, onJoinLinkChanged, (Calls::StreamId, std::string), (override));
};

class MockCallsDataProvider : public Calls::ICallsDataProvider {
public:
    MOCK_METHOD(void, storeSession, (Calls::SessionInfo), (override));
    MOCK_METHOD(void, requestCallToken, (bool, std::function<void(Calls::CallsConfiguration)>), (override));
    MOCK_METHOD(void, requestUsersInfo,
                (const std::vector<OvTypes::ContactId>&, std::function<void(std::vector<Calls::UserInfo>)>), (override));
    MOCK_METHOD(void, requestProductSpecificData,
                (const std::vector<OvTypes::ContactId>&, std::function<void(std::map<OvTypes::ContactId, std::string>)>),
                (override));
    MOCK_METHOD(void, requestCallCandidates, (std::function<void(std::vector<Calls::CallParticipantCandidate>)>), (override));
};

class MockCallInitiator : public Calls::ICallInitiator {
public:
    using Result = Calls::OperationResult;
    using Callback = Calls::OperationCallback;
    MOCK_METHOD(Result, joinCallByLink, (OvTypes::ContactId, const std::string&, const Calls::CallParameters&, Callback),
                (override));
    MOCK_METHOD(Result, startChatCall, (OvTypes::ContactId, OvTypes::ChatId, const Calls::CallParameters&, Callback), (override));
    MOCK_METHOD(Result, callToUser, (OvTypes::ContactId, OvTypes::ContactId, const Calls::CallParameters&, Callback), (override));
    MOCK_METHOD(Result, showCallFailed, (OvTypes::ContactId, OvTypes::Calls::CallFailedDescription, Callback), (override));
    MOCK_METHOD(Result, prepareIncomingCall,
                (OvTypes::ContactId, std::string, OvTypes::ContactId, std::optional<std::string>, Callback), (override));
    MOCK_METHOD(Result, acceptIncomingCall, (OvTypes::ContactId, std::string, const Calls::CallParameters&, Callback),
                (override));
    MOCK_METHOD(Result, declineIncomingCall, (OvTypes::ContactId, std::string, Calls::DeclineOption, Callback), (override));
    MOCK_METHOD(Result, holdOnCall, (OvTypes::ContactId, std::string, Callback), (override));
    MOCK_METHOD(Result, resumeCall, (OvTypes::ContactId, std::string, Callback), (override));
    MOCK_METHOD(void, cancelOperation, (long), (override));
    MOCK_METHOD(Result, setupCallMetadata, (std::string, const Calls::CallMetadata&, Callback), (override));
    MOCK_METHOD(Result, endCall, (Calls::StreamId, Callback), (override));
    MOCK_METHOD(Result, endCall, (std::string, Callback), (override));
    MOCK_METHOD(Result, endAllCalls, (OvTypes::ContactId, Callback), (override));
    MOCK_METHOD(void, waitEndAllCalls, (OvTypes::ContactId, std::chrono::milliseconds), (override));
    MOCK_METHOD(std::optional<Calls::StreamCreds>, getStreamCreds, (std::string), (const, override));
};

class MockAuthorizer : public Calls::IAuthorizer {
public:
    MOCK_METHOD(void, login, (OvTypes::ContactId, std::string, std::function<void(Calls::AuthorizationResult)>), (override));
    MOCK_METHOD(void, logout, (OvTypes::ContactId, std::function<void(Calls::AuthorizationResult)>), (override));
    MOCK_METHOD(void, initUser, (OvTypes::ContactId, std::shared_ptr<Calls::ICallsDataProvider>), (override));
    MOCK_METHOD(void, deinitUser, (OvTypes::ContactId), (override));
    MOCK_METHOD(void, pushConfig, (std::string, std::function<void(Calls::ConfigResult)>), (override));
};

} // namespace CallsTest

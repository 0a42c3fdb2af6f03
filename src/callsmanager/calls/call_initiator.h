#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "callsmanager/call_initiator.h"
#include "callsmanager/call_types.h"
#include "callsmanager/host.h"
#include "calls_thread_producer.h"
#include "constants_provider.h"
#include "calls/rpc_data_provider.h"
#include "foundation/callback_guard.h"
#include "foundation/guarded_shared_from_this.h"
#include "foundation/timers.h"
#include "foundation/keyed_observer_storage.h"
#include "link/service_state.h"
#include "rpc/client.h"
#include "foundation/sequencer.h"
#include "states/state_controller.h"

namespace Calls::Native {

using CallStateStorage = Utilities::ObserverStorage<OvTypes::ContactId, ObserverId, ICallStateObserver>;

// The messenger's fast set-up data as the service takes it, with the link a call is joined by.
calls::sdk::FastCallSetupInfo toSdk(const FastCallSetupInfo& info, std::optional<std::string> joinLink);

// The call side of the library. Every call it follows has a StreamContext, kept alive by the
// call's notification stream; the initiator itself holds the contexts only weakly. All state lives
// on the calls thread; only the stream ids and the per-user count of contexts are touched from
// other threads, under their own locks.
class CallInitiator final : public ICallInitiator,
                            public IUserIdProvider,
                            public IServiceStateObserver,
                            public Utilities::GuardedSharedFromThis<CallInitiator>,
                            public CallsThreadProducerMixin<CallInitiator> {
public:
    using ResultCode = std::uint8_t;

    struct MediaStateFlags {
        bool microphone = false;
        bool camera = false;
        bool screencast = false;
    };

    struct StreamContext {
        StreamContext(OvTypes::ContactId user, StreamId id, std::shared_ptr<Utilities::Timers::ITimer> callTimer,
                      std::shared_ptr<Utilities::Timers::ITimer> partiesTimer, std::function<void()> cleanupCallback);
        ~StreamContext();

        StreamContext(const StreamContext&) = delete;
        StreamContext& operator=(const StreamContext&) = delete;

        OvTypes::ContactId userId;
        StreamId streamId;
        int partiesStreamId = -1;
        std::string requestId;
        std::string callId;
        std::optional<OvTypes::ContactId> callerId;
        OvTypes::Calls::SessionState sessionState = OvTypes::Calls::SessionState::None;
        bool accepted = false;
        std::optional<std::uint8_t> viewMode;
        std::optional<calls::sdk::TileGroupInfo> listTileGroup;
        std::optional<calls::sdk::TileGroupInfo> gridTileGroup;
        std::optional<std::string> joinLink;
        std::optional<std::int64_t> startTs;
        std::optional<MediaStateFlags> mediaState;
        std::optional<std::uint64_t> microphoneFlags;
        std::optional<std::uint64_t> cameraFlags;
        std::optional<std::uint64_t> screencastFlags;
        std::optional<std::uint8_t> handState;
        bool finishReported = false;
        bool heldBySelf = false;
        std::set<OvTypes::Calls::SessionState> seenSessionStates;
        std::shared_ptr<Utilities::Timers::ITimer> callStreamTimer;
        std::shared_ptr<Utilities::Timers::ITimer> partiesStreamTimer;
        std::uint64_t callNotificationCount = 0;
        std::uint64_t partyNotificationCount = 0;
        std::function<void()> cleanup;
    };
    using StreamContextPtr = std::shared_ptr<StreamContext>;

    static std::shared_ptr<CallInitiator>
    create(std::shared_ptr<ICallsThreadScheduler> scheduler, std::shared_ptr<calls::sdk::GrpcClientApi> client,
           std::shared_ptr<CallStateStorage> callStateStorage, std::shared_ptr<CallNotificationsStorage> callNotificationsStorage,
           std::shared_ptr<Application::States::IStateController> stateController,
           std::shared_ptr<Utilities::Timers::ITimerFactory> timerFactory, StaticConfig::ServiceType serviceType);

    CallInitiator(std::shared_ptr<ICallsThreadScheduler> scheduler, std::shared_ptr<calls::sdk::GrpcClientApi> client,
                  std::shared_ptr<CallStateStorage> callStateStorage,
                  std::shared_ptr<CallNotificationsStorage> callNotificationsStorage,
                  std::shared_ptr<Application::States::IStateController> stateController,
                  std::shared_ptr<Utilities::Timers::ITimerFactory> timerFactory, StaticConfig::ServiceType serviceType,
                  CreateGuard);

    // ---- ICallInitiator ----
    OperationResult joinCallByLink(OvTypes::ContactId userId, const std::string& link, const CallParameters& parameters,
                                   OperationCallback callback) override;
    OperationResult startChatCall(OvTypes::ContactId userId, OvTypes::ChatId chatId, const CallParameters& parameters,
                                  OperationCallback callback) override;
    OperationResult callToUser(OvTypes::ContactId userId, OvTypes::ContactId peerId, const CallParameters& parameters,
                               OperationCallback callback) override;
    OperationResult showCallFailed(OvTypes::ContactId userId, OvTypes::Calls::CallFailedDescription description,
                                   OperationCallback callback) override;
    OperationResult prepareIncomingCall(OvTypes::ContactId userId, std::string callId, OvTypes::ContactId callerId,
                                        std::optional<std::string> internalCallerParams, OperationCallback callback) override;
    OperationResult acceptIncomingCall(OvTypes::ContactId userId, std::string callId, const CallParameters& parameters,
                                       OperationCallback callback) override;
    OperationResult declineIncomingCall(OvTypes::ContactId userId, std::string callId, DeclineOption option,
                                        OperationCallback callback) override;
    OperationResult holdOnCall(OvTypes::ContactId userId, std::string callId, OperationCallback callback) override;
    OperationResult resumeCall(OvTypes::ContactId userId, std::string callId, OperationCallback callback) override;
    void cancelOperation(long operationId) override;
    OperationResult setupCallMetadata(std::string callId, const CallMetadata& metadata, OperationCallback callback) override;
    OperationResult endCall(StreamId streamId, OperationCallback callback) override;
    OperationResult endCall(std::string callId, OperationCallback callback) override;
    OperationResult endAllCalls(OvTypes::ContactId userId, OperationCallback callback) override;
    void waitEndAllCalls(OvTypes::ContactId userId, std::chrono::milliseconds timeout) override;
    std::optional<StreamCreds> getStreamCreds(std::string callId) const override;

    // ---- IUserIdProvider, IServiceStateObserver ----
    std::optional<OvTypes::ContactId> getUserIdByCallId(std::string_view callId) const override;
    void onServerStateChanged(ServiceState state) override;

private:
    using CallTarget = OvTypes::Calls::CallTarget;
    // Stored once the subscription returns; closes the stream when the last holder lets it go.
    using SubscriptionGuard =
        Utilities::CallbackGuard<std::function<void(std::optional<unsigned long>)>, std::optional<unsigned long>>;

    void checkCallsThread() const;

    // ---- Frame ----
    // Never empty.
    StreamContextPtr createStreamContext(OvTypes::ContactId user);
    std::shared_ptr<Utilities::Timers::ITimer> createTimer();
    StreamId nextStreamId();
    StreamContextPtr getCallStreamContext(const std::string& callId) const;
    StreamContextPtr getActiveCallStreamContext() const;
    StreamContextPtr getStreamContext(StreamId streamId) const;
    bool isActive(const StreamContextPtr& ctx) const;
    bool isUserBound(const StreamContextPtr& ctx, OvTypes::ContactId user) const;
    void onStreamContextDestroyed(OvTypes::ContactId user);
    bool hasStreams(OvTypes::ContactId user) const;
    bool isServiceRunning() const { return m_serviceState == ServiceState::Running; }

    template <auto Method, class... Args>
    void notifyState(const StreamContext& ctx, const Args&... args) const
    {
        m_callStateObservers->invokeObservers<Method>(ctx.userId, args...);
    }
    template <auto Method, class... Args>
    void notifyCall(const StreamContext& ctx, const Args&... args) const
    {
        m_callNotificationsObservers->invokeObservers<Method>(ctx.userId, args...);
    }

    // ---- Outgoing calls ----
    template <class Send>
    OperationResult startCall(OvTypes::ContactId user, CallTarget target, const CallParameters& parameters,
                              OperationCallback callback, const char* emptyCallbackText, Send send);
    calls::sdk::Callback<calls::sdk::StartCallResponse> startCallAnswer(OvTypes::ContactId user, OperationCallback callback);
    void onTryCall(OvTypes::ContactId user, CallTarget target, const CallParameters& parameters);
    OperationResult onStartCallResponse(const calls::sdk::StartCallResponse& response, OvTypes::ContactId user);

    // ---- Call notification stream ----
    void subscribeToCallNotificationsStream(calls::sdk::CallStreamArgs args, StreamContextPtr ctx);
    void tryResubscribeCallStream(StreamContextPtr ctx);
    void onCallNotification(StreamContextPtr& ctx, const calls::sdk::CallNotification& notification);
    void onCallNotificationResponse(StreamContextPtr& ctx, const calls::sdk::CallNotification& notification);
    // Leaves the context followed; later notifications are still handled.
    void onFatalError(const StreamContextPtr& ctx, std::optional<long> errorCode);
    void updateRequestId(StreamContext& ctx, std::optional<std::string> requestId);
    void reportFinished(StreamContext& ctx, OvTypes::Calls::PostCallAction action);
    std::shared_ptr<SubscriptionGuard> makeSubscriptionGuard(int streamNumber, const char* closeText);

    // ---- Call state parsing ----
    bool parseSessionState(const StreamContextPtr& ctx, const calls::sdk::CallState& state, std::optional<long> errorCode);
    bool announceSessionState(const StreamContextPtr& ctx, OvTypes::Calls::SessionState old, std::optional<long> errorCode);
    void parseAcceptedFlag(const StreamContextPtr& ctx, const calls::sdk::CallState& state);
    void parseHand(const StreamContextPtr& ctx, const calls::sdk::CallState& state);
    void parseViewMode(const StreamContextPtr& ctx, const calls::sdk::CallState& state);
    void parseJoinLink(const StreamContextPtr& ctx, const calls::sdk::CallState& state);
    void parseStartTs(const StreamContextPtr& ctx, const calls::sdk::CallState& state);
    void parseMedia(const StreamContextPtr& ctx, const calls::sdk::CallState& state);

    // ---- Call parties stream ----
    void subscribeToPartiesStream(const StreamContextPtr& ctx);
    void onParticipantsNotification(const StreamContextPtr& ctx, const calls::sdk::PartyNotification& notification);
    void tryResubscribePartiesCallStream(const StreamContextPtr& ctx);

    // ---- Incoming calls ----
    OperationResult sendIncomingCall(calls::sdk::ProcessIncomingCallArgs args, OvTypes::ContactId user,
                                     OvTypes::ContactId callerId, OperationCallback callback, ResultCode notTaken);
    OperationResult onProcessIncomingCallResponse(const calls::sdk::ProcessIncomingCallResponse& response,
                                                  OvTypes::ContactId userId, OvTypes::ContactId callerId, std::string callId,
                                                  calls::sdk::IncomingCallAction action);

    // ---- Ending, holding, resuming, metadata ----
    OperationResult endCall(const StreamContextPtr& context, OperationCallback callback);
    OperationResult endFoundCall(const StreamContextPtr& context, OperationCallback callback);
    OperationResult holdOnCall(const StreamContextPtr& context, OperationCallback callback);
    OperationResult onEndCallResponse(const calls::sdk::EndCallResponse& response);
    OperationResult onChangeCallStateResponse(const calls::sdk::ChangeCallStateResponse& response);
    OperationResult onSetupMetadataResponse(const calls::sdk::PushCallMetadataResponse& response);

    std::shared_ptr<calls::sdk::GrpcClientApi> m_grpcClient;
    std::shared_ptr<CallStateStorage> m_callStateObservers;
    std::shared_ptr<CallNotificationsStorage> m_callNotificationsObservers;
    std::shared_ptr<Application::States::IStateController> m_stateController;
    std::shared_ptr<Utilities::Timers::ITimerFactory> m_timerFactory;
    std::mutex m_streamIdMutex;
    Utilities::Sequencer<int, StreamId, 0> m_streamIdSequencer;
    ServiceState m_serviceState = ServiceState::Stopped;
    StaticConfig::ServiceType m_serviceType;
    std::vector<std::weak_ptr<StreamContext>> m_streamContexts;
    mutable std::mutex m_streamCountMutex;
    std::condition_variable m_streamCountChanged;
    std::unordered_map<OvTypes::ContactId, std::size_t> m_streamCountByUser;
};

} // namespace Calls::Native

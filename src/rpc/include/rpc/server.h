#pragma once

// The service end of the link.

#include "rpc/config.h"
#include "rpc/server_events.h"
#include "rpc/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calls::sdk {

// Binds its port in the constructor; serves from start() until stop(). Subscribers are called one
// event at a time in the order the requests arrived, on a thread of the link (the one that read
// the request when no other event waits, else the server's own); a request is answered once its
// subscribers have run (a request type nobody subscribed to is
// refused). The notification operations may be called from any thread, also before start(): the
// status, every call's state and the data requests are kept and reach the messenger when it
// subscribes. A Server must not be stopped or destroyed from one of its subscribers.
class Server {
public:
    // Throws std::runtime_error when it cannot listen (a busy fixed port, a non-loopback host,
    // unusable TLS material).
    explicit Server(const Config& config);
    ~Server();

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void start();
    // Ends every stream and pending answer with result::ServiceStopped; final.
    void stop();
    // The port listened on (also when the configuration asked for 0).
    std::uint16_t getPort() const;

    void subscribe(std::function<void(const LoginRequestEvent&)> callback);
    void subscribe(std::function<void(const LogoutRequestEvent&)> callback);
    void subscribe(std::function<void(const GetInternalParamsRequestEvent&)> callback);
    void subscribe(std::function<void(const ChangeMyMediaRequestEvent&)> callback);
    void subscribe(std::function<void(const ChangeVisiblePageRequestEvent&)> callback);
    void subscribe(std::function<void(const ChangeHandStateRequestEvent&)> callback);
    void subscribe(std::function<void(const ChangeViewModeRequestEvent&)> callback);
    void subscribe(std::function<void(const HoldCallRequestEvent&)> callback);
    void subscribe(std::function<void(const ResumeCallRequestEvent&)> callback);
    void subscribe(std::function<void(const EndCallRequestEvent&)> callback);
    void subscribe(std::function<void(const ChangeCallWindowRequestEvent&)> callback);
    void subscribe(std::function<void(const ChangeMediaSettingsRequestEvent&)> callback);
    void subscribe(std::function<void(const SendDiagnosticsReportRequestEvent&)> callback);
    void subscribe(std::function<void(const NewCallRequestEvent&)> callback);
    void subscribe(std::function<void(const ProcessIncomingCallRequestEvent&)> callback);
    void subscribe(std::function<void(const ConfigEvent&)> callback);
    void subscribe(std::function<void(const CallMetadataEvent&)> callback);
    void subscribe(std::function<void(const CallTokenDataEvent&)> callback);
    void subscribe(std::function<void(const UsersInfoDataEvent&)> callback);
    void subscribe(std::function<void(const UsersAvatarsDataEvent&)> callback);
    void subscribe(std::function<void(const ContactListPageDataEvent&)> callback);
    void subscribe(std::function<void(const ContactListPageErrorDataEvent&)> callback);
    void subscribe(std::function<void(const ContactListClosedDataEvent&)> callback);

    // ---- Service status ----
    void setHealthy(bool healthy);
    void setInternalParams(std::string parameters);
    // Answers the internal-parameters request `id`. The service's results are HTTP-style codes:
    // 0 or a 2xx code (the service answers with 200) is success, anything else fails the request
    // and reaches the messenger as its error code.
    void setApiResult(std::uint64_t id, std::int64_t result, std::optional<std::string> parameters);
    void setUserLoggedIn(std::optional<std::string> reqId, std::string userId);
    void setUserLoggedOut(std::optional<std::string> reqId, std::string userId);
    void setMediaDeviceAdded(MediaDeviceType type, MediaDeviceInfo device);
    void setMediaDeviceRemoved(MediaDeviceType type, std::string deviceId);
    void setMediaDevices(MediaDeviceType type, std::vector<MediaDeviceInfo> devices);
    void setScreenCaptureState(CaptureState state);
    void setSpeakerVolume(VolumeInfo volume);
    void setDisplayMode(DisplayMode mode);
    void setDiagnosticsReportResult(std::string reqId, DiagnosticsReportError resultCode, std::optional<std::string> message);

    // ---- Calls; `reqId` names the request that started the call ----
    void setCallFailed(std::optional<std::string> reqId, std::int64_t errorCode);
    void setCallFailedWithPostmortem(std::optional<std::string> reqId, std::int64_t errorCode);
    void setCallStarted(std::optional<std::string> reqId, std::string callId, CallSessionState state);
    void setCallSessionState(std::optional<std::string> reqId, std::string callId, CallSessionState state);
    void setCallAccepted(std::string callId);
    void setCallJoinLink(std::string callId, std::string link);
    void setCallTileGroupInfo(std::string callId, std::optional<TileGroupInfo> list, std::optional<TileGroupInfo> grid);
    void setCallHandState(std::string callId, HandState state);
    void setCallViewMode(std::string callId, ViewMode mode);
    void setCallOnHold(std::string callId, bool holdByMe);
    void setCallResumed(std::string callId);
    void setCallMediaState(std::optional<std::string> reqId, std::string callId, MediaDeviceType type, bool enabled);
    void setCallMediaAvailability(std::optional<std::string> reqId, std::string callId, MediaDeviceType type,
                                  std::uint64_t flags);
    void signalOpenChat(std::string callId);
    void signalOpenProfile(std::string callId, std::string userId);
    void setCallEnded(std::optional<std::string> reqId, std::string callId, CallTerminationSide side);
    void setCallEndedWithPostmortem(std::optional<std::string> reqId, std::string callId, CallTerminationSide side,
                                    std::optional<std::int64_t> errorCode);
    void setCallPostmortemCompleted(CallKey key, std::optional<PostCallAction> action);
    void setUpdatedParties(std::string reqId, std::string callId, std::vector<std::string> userIds,
                           std::vector<PartyState> states);
    void setJoinedParties(std::string reqId, std::string callId, std::vector<std::string> userIds);
    void setLeftParties(std::string reqId, std::string callId, std::vector<std::string> userIds);

    // ---- Data requests to the messenger ----
    void setNeedCallToken(std::string reqId, std::string userId, bool mayUseCached);
    void setNeedPartiesInfo(std::string reqId, std::string ownerId, std::vector<std::string> userIds);
    void setNeedPartiesAvatars(std::string reqId, std::size_t avatarSize, std::vector<std::string> userIds);
    void setNeedContactList(std::string reqId, std::string userId, std::string sessionId, std::size_t pageSize,
                            std::optional<std::string> searchFilter);
    void setNeedContactListPage(std::string reqId, std::string sessionId, std::uint64_t pageToken, Direction direction);
    void setNeedAddPartiesToCall(std::string reqId, std::string callId, std::vector<std::string> userIds, std::string link);
    void setNetworkQualityInfo(std::string reqId, std::string callId, NetworkQualityReport report);
    void setNeedCreateCallLink(std::string reqId, std::string callId);
    void signalOpenChatOutOfCall(std::string reqId, std::string targetId);
    void setStoreSession(std::string reqId, std::string userId, SessionInfo session);
    void setStartRecording(std::string reqId, std::string callId, std::optional<std::string> recordName);
    void setFastHangup(std::string reqId, std::string callId, std::string reason, std::string internalParams);

    class Core;

private:
    std::unique_ptr<Core> m_core;
};

} // namespace calls::sdk

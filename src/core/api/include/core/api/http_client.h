#pragma once

// The calls REST API client of the calls core. Every operation copies its arguments, queues one
// request on the client's network thread and returns at once; the future gets the decoded answer
// or the failure ("HTTP {code} {text}" for error statuses and API error answers).

#include "core/api/api_call_metric.h"
#include "core/api/http_client_base.h"
#include "core/api/stats_records.h"
#include "core/types/config/pms_config.h"
#include "foundation/url.h"

#include <boost/thread/future.hpp>
#include <boost/uuid/random_generator.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calls {

// The credentials and connection of one REST call.
struct RestAuthConfig {
    std::string authToken;
    std::string applicationKey;
    std::string sessionKey;
    HTTPClientBaseConfig httpConfig;
    std::int64_t userId = 0;
};

} // namespace calls

namespace calls::api::dozova {

struct SettingsQuery {
    std::optional<std::string> marker; // nothing is requested without one
    std::string experimentName;        // empty: base settings only
    std::string keyPrefix;             // empty: "native"
};

// What the calls core needs to open a conversation's signaling and media.
struct ConversationParams {
    std::vector<IceServer> iceServers; // the STUN server, then the TURN server
    std::int64_t userId = 0;
    std::int8_t deviceIdx = 0;
    std::string clientType;
    std_utils::URL endpoint;                            // the signaling endpoint
    std::optional<std::vector<std::string>> extraTexts; // left empty by the REST client
    std::string conversationId;
    std::optional<std::string> joinLink;
    std::optional<std::string> externalId;
    std::optional<bool> isConcurrent;
    std::optional<bool> p2pForbidden;
};

class HTTPClient {
public:
    virtual ~HTTPClient() = default;

    virtual boost::future<AuthAnonymLoginResponse> requestSessionKey(const RestAuthConfig& auth, int version) = 0;
    virtual boost::future<std::string> requestAnonymSessionKey(const RestAuthConfig& auth) = 0;
    virtual boost::future<bool> processMetricsAsync(std::function<void(const ApiCallMetric&)> callback) = 0;
    // `capabilities` is the client capabilities mask of the caller's feature switches.
    virtual boost::future<ConversationParams> joinAsExternal(const std::string& joinLink, const RestAuthConfig& auth,
                                                             const std::string& externalId, std::uint64_t capabilities,
                                                             bool isVideo) = 0;
    virtual boost::future<ConversationParams> joinAsExternalAnon(const std::string& joinLink, const RestAuthConfig& auth,
                                                                 const std::string& externalId, std::uint64_t capabilities,
                                                                 bool isVideo) = 0;
    virtual boost::future<ConversationParams> startAsExternal(const RestAuthConfig& auth, const std::string& externalId,
                                                              bool isVideo, bool createJoinLink, bool onlyAdminCanShareMovie,
                                                              std::optional<std::string> payload,
                                                              std::optional<std::vector<std::string>> externalIds) = 0;
    virtual boost::future<ConversationParams> getConversationParams(const std::string& conversationId, const RestAuthConfig& auth,
                                                                    const std::string& externalId) = 0;
    virtual boost::future<EmptyResponse> hangupIncomingCall(const RestAuthConfig& auth, const std::string& conversationId,
                                                            HangupIncomingReason reason) = 0;
    // Retried after 1 s, 2 s, 4 s ... until an answer arrives.
    virtual boost::future<VOvivGetExternalIdsByDozovaIdsResponse> getExternalIDs(const RestAuthConfig& auth,
                                                                                 std::vector<std::int64_t> uids) = 0;
    virtual boost::future<MarkedPMSConfigSet> getSdkConfigSet(const RestAuthConfig& auth, SettingsQuery query) = 0;
    virtual boost::future<VOvivRemoveHistoryRecordsResponse>
    removeCallHistoryRecords(const RestAuthConfig& auth, const std::vector<std::int64_t>& recordIds) = 0;
    virtual boost::future<SystemGetInfoResponse> getServerTimeMs(const RestAuthConfig& auth) = 0;
    virtual boost::future<EmptyResponse> sendStatistics(const RestAuthConfig& auth, ExternalLogData data) = 0;
    virtual boost::future<EmptyResponse> sendStatistics(const RestAuthConfig& auth, ClientStatsData data) = 0;
    virtual boost::future<EmptyResponse> sendStatistics(const RestAuthConfig& auth, ClientSupportedCodecsData data) = 0;
    virtual void runAsync() = 0;
    virtual void stopAsync() = 0;
    virtual void join() = 0;
};

// The REST client over its own HTTPS client; create with std::make_shared. The owner calls
// stopAsync and join before it releases the client.
class HTTPClientImpl final : public HTTPClient, public std::enable_shared_from_this<HTTPClientImpl> {
public:
    HTTPClientImpl(const HTTPClientBaseConfig& config, std::string deviceId);

    boost::future<AuthAnonymLoginResponse> requestSessionKey(const RestAuthConfig& auth, int version) override;
    boost::future<std::string> requestAnonymSessionKey(const RestAuthConfig& auth) override;
    boost::future<bool> processMetricsAsync(std::function<void(const ApiCallMetric&)> callback) override;
    boost::future<ConversationParams> joinAsExternal(const std::string& joinLink, const RestAuthConfig& auth,
                                                     const std::string& externalId, std::uint64_t capabilities,
                                                     bool isVideo) override;
    boost::future<ConversationParams> joinAsExternalAnon(const std::string& joinLink, const RestAuthConfig& auth,
                                                         const std::string& externalId, std::uint64_t capabilities,
                                                         bool isVideo) override;
    boost::future<ConversationParams> startAsExternal(const RestAuthConfig& auth, const std::string& externalId, bool isVideo,
                                                      bool createJoinLink, bool onlyAdminCanShareMovie,
                                                      std::optional<std::string> payload,
                                                      std::optional<std::vector<std::string>> externalIds) override;
    boost::future<ConversationParams> getConversationParams(const std::string& conversationId, const RestAuthConfig& auth,
                                                            const std::string& externalId) override;
    boost::future<EmptyResponse> hangupIncomingCall(const RestAuthConfig& auth, const std::string& conversationId,
                                                    HangupIncomingReason reason) override;
    boost::future<VOvivGetExternalIdsByDozovaIdsResponse> getExternalIDs(const RestAuthConfig& auth,
                                                                         std::vector<std::int64_t> uids) override;
    boost::future<MarkedPMSConfigSet> getSdkConfigSet(const RestAuthConfig& auth, SettingsQuery query) override;
    boost::future<VOvivRemoveHistoryRecordsResponse>
    removeCallHistoryRecords(const RestAuthConfig& auth, const std::vector<std::int64_t>& recordIds) override;
    boost::future<SystemGetInfoResponse> getServerTimeMs(const RestAuthConfig& auth) override;
    boost::future<EmptyResponse> sendStatistics(const RestAuthConfig& auth, ExternalLogData data) override;
    boost::future<EmptyResponse> sendStatistics(const RestAuthConfig& auth, ClientStatsData data) override;
    boost::future<EmptyResponse> sendStatistics(const RestAuthConfig& auth, ClientSupportedCodecsData data) override;
    void runAsync() override;
    void stopAsync() override;
    void join() override;

    HTTPClientBase& base() { return *m_client; }
    const std::string& deviceId() const { return m_deviceId; }
    std::string newConversationId();

private:
    // The sequence of one request: `exchange(client, auth, stream, yield, metric)` over a fresh
    // connection; boost::broken_promise when the client is gone by then.
    template <class Exchange>
    auto makeSequence(const RestAuthConfig& auth, Exchange exchange);
    template <class Exchange>
    auto launchRequest(const RestAuthConfig& auth, Exchange exchange);

    std::string m_deviceId;
    std::shared_ptr<HTTPClientBase> m_client;
    boost::uuids::random_generator m_uuidGenerator; // used on the network thread only
};

// The user id an anonymous join's endpoint carries after "entityId=" (or else "userId=").
std::int64_t userIdFromEndpoint(const std::string& endpoint);

// The settings keys of a query: the base key, then the experiment key when there is one.
std::vector<std::string> settingsKeys(const SettingsQuery& query);

} // namespace calls::api::dozova

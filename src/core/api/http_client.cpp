#include "core/api/http_client.h"

#include "core/api/response_decoding.h"
#include "core/api/rest_forms.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include <stdexcept>

namespace calls::api::dozova {

namespace {

using YieldContext = HTTPClientBase::YieldContext;
using TlsStream = HTTPClientBase::TlsStream;
using Response = HTTPClientBase::Response;

constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
constexpr std::int32_t kProtocolVersion = 6;

RestAnswer toAnswer(const Response& response)
{
    return {response.result_int(), std::string(response.reason().data(), response.reason().size()),
            boost::beast::buffers_to_string(response.body().data())};
}

// A GET whose query carries the form.
RestAnswer sendQuery(HTTPClientImpl& client, const RestAuthConfig& auth, const std::string& path, const FormFields& fields,
                     TlsStream& stream, YieldContext yield, ApiCallMetric& metric)
{
    const std::string query = encodeForm(fields);
    const auto request = HTTPClientBase::makeGetRequest(auth.httpConfig, query.empty() ? path : path + "?" + query);
    return toAnswer(client.base().performRequest(stream, request, yield, metric));
}

// A POST whose body is the form.
RestAnswer sendForm(HTTPClientImpl& client, const RestAuthConfig& auth, const std::string& path, const FormFields& fields,
                    TlsStream& stream, YieldContext yield, ApiCallMetric& metric)
{
    const auto request = HTTPClientBase::makePostRequest(auth.httpConfig, path, encodeForm(fields), kFormContentType);
    return toAnswer(client.base().performRequest(stream, request, yield, metric));
}

template <class Request>
Request authorized(const RestAuthConfig& auth)
{
    Request request;
    request.application_key = auth.applicationKey;
    request.session_key = auth.sessionKey;
    return request;
}

template <class Response>
ConversationParams paramsOf(const Response& response, const std::string& externalId)
{
    ConversationParams params;
    params.iceServers = {response.stun_server, response.turn_server};
    params.deviceIdx = response.device_idx.value_or(0);
    params.clientType = response.client_type;
    params.endpoint = std_utils::URL(response.endpoint);
    params.externalId = externalId;
    return params;
}

// The settings part of one settings text, or an exception.
PMSConfig parsePMSConfig(const std::string& text, const std::optional<std::string>& marker)
{
    return PMSConfig::fromDelivered(util::fromJSON<DeliveredPMSConfig>(text), marker);
}

} // namespace

HTTPClientImpl::HTTPClientImpl(const HTTPClientBaseConfig& config, std::string deviceId)
    : m_deviceId(std::move(deviceId))
    , m_client(std::make_shared<HTTPClientBase>(config))
{
}

std::string HTTPClientImpl::newConversationId() { return boost::uuids::to_string(m_uuidGenerator()); }

template <class Exchange>
auto HTTPClientImpl::makeSequence(const RestAuthConfig& auth, Exchange exchange)
{
    return m_client->wrapSequence(
        [weak = weak_from_this(), auth, exchange = std::move(exchange)](TlsStream& stream, YieldContext yield,
                                                                        ApiCallMetric& metric) mutable {
            const auto self = weak.lock();
            if (!self) {
                throw boost::broken_promise();
            }
            return exchange(*self, auth, stream, yield, metric);
        },
        auth.httpConfig);
}

template <class Exchange>
auto HTTPClientImpl::launchRequest(const RestAuthConfig& auth, Exchange exchange)
{
    return m_client->launch(makeSequence(auth, std::move(exchange)));
}

boost::future<AuthAnonymLoginResponse> HTTPClientImpl::requestSessionKey(const RestAuthConfig& auth, int version)
{
    return launchRequest(auth,
                         [version](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream, YieldContext yield,
                                   ApiCallMetric& metric) {
                             AuthAnonymLoginRequest request;
                             request.application_key = auth.applicationKey;
                             request.session_data.version = version;
                             request.session_data.client_version = 1;
                             if (version > 2) {
                                 request.session_data.auth_token = auth.authToken;
                             }
                             request.session_data.device_id = client.deviceId();
                             return decodeJsonResponse<AuthAnonymLoginResponse>(
                                 sendQuery(client, auth, "/api/auth/anonymLogin", toFormFields(request), stream, yield, metric));
                         });
}

boost::future<std::string> HTTPClientImpl::requestAnonymSessionKey(const RestAuthConfig& auth)
{
    return launchRequest(
        auth,
        [](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream, YieldContext yield, ApiCallMetric& metric) {
            AuthAnonymLoginRequest request;
            request.application_key = auth.applicationKey;
            request.session_data.version = 1;
            request.session_data.device_id = client.deviceId();
            return decodeJsonResponse<AuthAnonymLoginResponse>(
                       sendQuery(client, auth, "/api/auth/anonymLogin", toFormFields(request), stream, yield, metric))
                .session_key;
        });
}

boost::future<bool> HTTPClientImpl::processMetricsAsync(std::function<void(const ApiCallMetric&)> callback)
{
    return m_client->processMetricsAsync(std::move(callback));
}

boost::future<ConversationParams> HTTPClientImpl::joinAsExternal(const std::string& joinLink, const RestAuthConfig& auth,
                                                                 const std::string& externalId, std::uint64_t capabilities,
                                                                 bool isVideo)
{
    return launchRequest(
        auth,
        [joinLink, externalId, capabilities, isVideo](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream,
                                                      YieldContext yield, ApiCallMetric& metric) {
            auto request = authorized<VOvivJoinConversationByLinkRequest>(auth);
            request.joinLink = joinLink;
            request.isVideo = isVideo;
            request.protocolVersion = kProtocolVersion;
            request.capabilities = fmt::format("{:X}", capabilities);
            const auto response = decodeJsonResponse<VOvivJoinConversationByLinkResponse>(
                sendQuery(client, auth, "/api/voviv/joinConversationByLink", toFormFields(request), stream, yield, metric));
            auto params = paramsOf(response, externalId);
            params.conversationId = response.id;
            params.joinLink = joinLink;
            return params;
        });
}

boost::future<ConversationParams> HTTPClientImpl::joinAsExternalAnon(const std::string& joinLink, const RestAuthConfig& auth,
                                                                     const std::string& externalId, std::uint64_t capabilities,
                                                                     bool isVideo)
{
    return launchRequest(
        auth,
        [joinLink, externalId, capabilities, isVideo](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream,
                                                      YieldContext yield, ApiCallMetric& metric) {
            auto request = authorized<VOvivJoinConversationByLinkRequest>(auth);
            request.joinLink = joinLink;
            request.isVideo = isVideo;
            request.anonymToken = auth.authToken;
            request.protocolVersion = kProtocolVersion;
            request.capabilities = fmt::format("{:X}", capabilities);
            const auto response = decodeJsonResponse<VOvivJoinConversationByLinkResponse>(
                sendQuery(client, auth, "/api/voviv/joinConversationByLink", toFormFields(request), stream, yield, metric));
            auto params = paramsOf(response, externalId);
            params.conversationId = response.id;
            params.joinLink = joinLink;
            params.userId = userIdFromEndpoint(response.endpoint);
            return params;
        });
}

boost::future<ConversationParams> HTTPClientImpl::startAsExternal(const RestAuthConfig& auth, const std::string& externalId,
                                                                  bool isVideo, bool createJoinLink, bool onlyAdminCanShareMovie,
                                                                  std::optional<std::string> payload,
                                                                  std::optional<std::vector<std::string>> externalIds)
{
    return launchRequest(auth,
                         [externalId, isVideo, createJoinLink, onlyAdminCanShareMovie, payload = std::move(payload),
                          externalIds = std::move(externalIds)](HTTPClientImpl& client, const RestAuthConfig& auth,
                                                                TlsStream& stream, YieldContext yield, ApiCallMetric& metric) {
                             auto request = authorized<VOvivStartConversationRequest>(auth);
                             request.conversationId = client.newConversationId();
                             request.isVideo = isVideo;
                             if (externalIds) {
                                 request.externalIds = detail::joinForForm(*externalIds);
                             }
                             request.protocolVersion = kProtocolVersion;
                             request.payload = payload;
                             request.createJoinLink = createJoinLink;
                             request.onlyAdminCanShareMovie = onlyAdminCanShareMovie;
                             const auto response = decodeJsonResponse<VOvivStartConversationResponse>(sendQuery(
                                 client, auth, "/api/voviv/startConversation", toFormFields(request), stream, yield, metric));
                             auto params = paramsOf(response, externalId);
                             const bool concurrent = response.is_concurrent.value_or(false);
                             params.conversationId = concurrent ? response.id : request.conversationId;
                             params.joinLink = response.join_link;
                             params.isConcurrent = concurrent;
                             params.p2pForbidden = response.p2p_forbidden;
                             return params;
                         });
}

boost::future<ConversationParams> HTTPClientImpl::getConversationParams(const std::string& conversationId,
                                                                        const RestAuthConfig& auth, const std::string& externalId)
{
    return launchRequest(auth,
                         [conversationId, externalId](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream,
                                                      YieldContext yield, ApiCallMetric& metric) {
                             auto request = authorized<VOvivGetConversationParamsRequest>(auth);
                             request.conversationId = conversationId;
                             const auto response = decodeJsonResponse<VOvivGetConversationParamsResponse>(sendQuery(
                                 client, auth, "/api/voviv/getConversationParams", toFormFields(request), stream, yield, metric));
                             auto params = paramsOf(response, externalId);
                             std_utils::URL::QueryParams signaling{{"conversationId", conversationId},
                                                                   {"userId", std::to_string(auth.userId)},
                                                                   {"tgt", "accept"},
                                                                   {"entityType", "USER"},
                                                                   {"token", response.token}};
                             if (params.deviceIdx != 0) {
                                 signaling.emplace_back("deviceIdx", std::to_string(params.deviceIdx));
                             }
                             params.endpoint.addQueryParams(signaling, false);
                             params.userId = auth.userId;
                             params.conversationId = conversationId;
                             return params;
                         });
}

boost::future<EmptyResponse> HTTPClientImpl::hangupIncomingCall(const RestAuthConfig& auth, const std::string& conversationId,
                                                                HangupIncomingReason reason)
{
    return launchRequest(auth,
                         [conversationId, reason](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream,
                                                  YieldContext yield, ApiCallMetric& metric) {
                             auto request = authorized<VOvivHangupConversationRequest>(auth);
                             request.conversationId = conversationId;
                             request.reason = reason;
                             checkEmptyResponse(sendQuery(client, auth, "/api/voviv/hangupConversation", toFormFields(request),
                                                          stream, yield, metric));
                             return EmptyResponse{};
                         });
}

boost::future<VOvivGetExternalIdsByDozovaIdsResponse> HTTPClientImpl::getExternalIDs(const RestAuthConfig& auth,
                                                                                     std::vector<std::int64_t> uids)
{
    auto sequence =
        makeSequence(auth,
                     [uids = std::move(uids)](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream,
                                              YieldContext yield, ApiCallMetric& metric) {
                         auto request = authorized<VOvivGetExternalIdsByDozovaIdsRequest>(auth);
                         request.uids = uids;
                         return decodeJsonResponse<VOvivGetExternalIdsByDozovaIdsResponse>(sendForm(
                             client, auth, "/api/voviv/getExternalIdsByDozovaIds", toFormFields(request), stream, yield, metric));
                     });
    auto task = std::make_shared<HTTPClientBase::RetryableTask<VOvivGetExternalIdsByDozovaIdsResponse>>(
        *m_client, std::move(sequence), std::chrono::seconds(1), -1);
    return task->runAsync();
}

boost::future<MarkedPMSConfigSet> HTTPClientImpl::getSdkConfigSet(const RestAuthConfig& auth, SettingsQuery query)
{
    // Without a marker there is nothing to ask for; no connection is opened either.
    if (!query.marker) {
        return boost::make_ready_future(MarkedPMSConfigSet{});
    }
    return launchRequest(
        auth,
        [query = std::move(query)](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream, YieldContext yield,
                                   ApiCallMetric& metric) {
            const auto keys = settingsKeys(query);
            auto request = authorized<SettingsGetRequest>(auth);
            request.version = auth.httpConfig.appVersion;
            request.keys = keys;
            request.marker = query.marker;
            const TextMap answer =
                decodeTextMapResponse(sendQuery(client, auth, "/api/settings/get", toFormFields(request), stream, yield, metric));

            std::optional<std::string> marker;
            if (const auto found = answer.find("settings.get.marker"); found != answer.end()) {
                marker = found->second;
            }
            const auto configOf = [&](const std::string& key) -> std::optional<PMSConfig> {
                const auto entry = answer.find(key);
                if (entry == answer.end()) {
                    return std::nullopt;
                }
                try {
                    return parsePMSConfig(entry->second, marker);
                } catch (const std::exception& error) {
                    spdlog::error("HTTPClientImpl::getSdkConfigSet(): On webRTCSettings (key '{}') parse: {}", key, error.what());
                    return std::nullopt;
                }
            };
            MarkedPMSConfigSet set;
            if (keys.size() > 1) {
                set.experimental = configOf(keys[1]);
            }
            set.base = configOf(keys[0]);
            return set;
        });
}

boost::future<VOvivRemoveHistoryRecordsResponse>
HTTPClientImpl::removeCallHistoryRecords(const RestAuthConfig& auth, const std::vector<std::int64_t>& recordIds)
{
    return launchRequest(auth,
                         [recordIds](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream, YieldContext yield,
                                     ApiCallMetric& metric) {
                             auto request = authorized<VOvivRemoveHistoryRecordsRequest>(auth);
                             request.recordIds = recordIds;
                             return decodeJsonResponse<VOvivRemoveHistoryRecordsResponse>(sendQuery(
                                 client, auth, "/api/voviv/removeHistoryRecords", toFormFields(request), stream, yield, metric));
                         });
}

boost::future<SystemGetInfoResponse> HTTPClientImpl::getServerTimeMs(const RestAuthConfig& auth)
{
    return launchRequest(
        auth,
        [](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream, YieldContext yield, ApiCallMetric& metric) {
            return decodeJsonResponse<SystemGetInfoResponse>(sendQuery(
                client, auth, "/api/system/getInfo", toFormFields(authorized<AuthorizedRequest>(auth)), stream, yield, metric));
        });
}

boost::future<EmptyResponse> HTTPClientImpl::sendStatistics(const RestAuthConfig& auth, ExternalLogData data)
{
    return launchRequest(auth,
                         [data = std::move(data)](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream,
                                                  YieldContext yield, ApiCallMetric& metric) {
                             auto request = authorized<LogExternalLogRequest>(auth);
                             request.collector = kExternalLogCollector;
                             request.data = data;
                             checkEmptyResponse(
                                 sendForm(client, auth, "/api/log/externalLog", toFormFields(request), stream, yield, metric));
                             return EmptyResponse{};
                         });
}

boost::future<EmptyResponse> HTTPClientImpl::sendStatistics(const RestAuthConfig& auth, ClientStatsData data)
{
    return launchRequest(auth,
                         [data = std::move(data)](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream,
                                                  YieldContext yield, ApiCallMetric& metric) {
                             auto request = authorized<VOvivClientStatsRequest>(auth);
                             request.data = data;
                             checkEmptyResponse(
                                 sendForm(client, auth, "/api/voviv/clientStats", toFormFields(request), stream, yield, metric));
                             return EmptyResponse{};
                         });
}

boost::future<EmptyResponse> HTTPClientImpl::sendStatistics(const RestAuthConfig& auth, ClientSupportedCodecsData data)
{
    return launchRequest(auth,
                         [data = std::move(data)](HTTPClientImpl& client, const RestAuthConfig& auth, TlsStream& stream,
                                                  YieldContext yield, ApiCallMetric& metric) {
                             auto request = authorized<VOvivClientSupportedCodecsRequest>(auth);
                             request.data = data;
                             checkEmptyResponse(sendForm(client, auth, "/api/voviv/clientSupportedCodecs", toFormFields(request),
                                                         stream, yield, metric));
                             return EmptyResponse{};
                         });
}

void HTTPClientImpl::runAsync() { m_client->runAsync(); }

void HTTPClientImpl::stopAsync() { m_client->stopAsync(); }

void HTTPClientImpl::join() { m_client->join(); }

std::int64_t userIdFromEndpoint(const std::string& endpoint)
{
    std::string_view marker = "entityId=";
    auto start = endpoint.find(marker);
    if (start == std::string::npos) {
        marker = "userId=";
        start = endpoint.find(marker);
    }
    if (start == std::string::npos) {
        throw std::runtime_error("userId parse error");
    }
    const auto end = endpoint.find('&', start);
    if (end == std::string::npos) {
        throw std::runtime_error("userId parse error");
    }
    const std::size_t valueStart = start + marker.size();
    const std::int64_t userId = std::stoll(endpoint.substr(valueStart, end < valueStart ? 0 : end - valueStart));
    if (userId == 0) {
        throw std::runtime_error("userId parse error");
    }
    return userId;
}

std::vector<std::string> settingsKeys(const SettingsQuery& query)
{
    const std::string prefix = query.keyPrefix.empty() ? std::string("native") : query.keyPrefix;
    std::vector<std::string> keys{fmt::format("{}.webrtc{}{}.linux", prefix, "", "")};
    if (!query.experimentName.empty()) {
        keys.push_back(fmt::format("{}.webrtc{}{}.linux", prefix, ".", query.experimentName));
    }
    return keys;
}

} // namespace calls::api::dozova

#pragma once

// The records of the calls REST API: requests travel as form fields, answers are read from JSON.
// A member's JSON and form name is its C++ name; std::optional members are optional.

#include "core/types/json/json_fwd.h"

#include <boost/hana/adapt_struct.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace calls::api::dozova {

// Name to text, read only from an object with at least one member, every value a text.
struct TextMap : std::map<std::string, std::string> {
    using Base = std::map<std::string, std::string>;
    using Base::Base;
};

// The ordered (name, text) pairs a request record is turned into.
using FormFields = std::vector<std::pair<std::string, std::string>>;

struct AuthorizedRequest {
    std::string application_key;
    std::string session_key;

    bool operator==(const AuthorizedRequest&) const = default;
};

struct SessionData {
    std::int32_t version = 0;
    std::optional<std::int32_t> client_version;
    std::optional<std::string> auth_token;
    std::string device_id;

    bool operator==(const SessionData&) const = default;
};

// The one request without a session key: it obtains one.
struct AuthAnonymLoginRequest {
    std::string application_key;
    SessionData session_data;

    bool operator==(const AuthAnonymLoginRequest&) const = default;
};

struct AuthAnonymLoginResponse {
    std::string session_key;
    std::optional<std::string> uid;

    bool operator==(const AuthAnonymLoginResponse&) const = default;
};

struct SystemGetInfoResponse {
    std::int64_t serverTime = 0; // milliseconds since the Unix epoch

    bool operator==(const SystemGetInfoResponse&) const = default;
};

struct ApiError {
    std::int32_t error_code = 0;
    std::string error_msg;

    bool operator==(const ApiError&) const = default;
};

struct EmptyResponse {
    bool operator==(const EmptyResponse&) const = default;
};

struct SettingsGetRequest : AuthorizedRequest {
    std::string version;
    std::vector<std::string> keys;
    std::optional<std::string> marker;

    bool operator==(const SettingsGetRequest&) const = default;
};

struct IceServer {
    std::optional<std::string> credential;
    std::vector<std::string> urls;
    std::optional<std::string> username;

    bool operator==(const IceServer&) const = default;
};

struct VOvivGetConversationParamsRequest : AuthorizedRequest {
    std::optional<std::string> anonymToken;
    std::optional<std::string> conversationId;

    bool operator==(const VOvivGetConversationParamsRequest&) const = default;
};

struct VOvivGetConversationParamsResponse {
    std::string client_type;
    std::optional<std::int8_t> device_idx;
    std::string endpoint;
    std::string token;
    IceServer stun_server;
    IceServer turn_server;
    std::optional<std::int32_t> isp_as_no;
    std::optional<std::string> isp_as_org;
    std::optional<std::string> loc_cc;
    std::optional<std::string> loc_reg;

    bool operator==(const VOvivGetConversationParamsResponse&) const = default;
};

struct VOvivStartConversationRequest : AuthorizedRequest {
    std::string conversationId;
    bool isVideo = false;
    std::optional<std::string> externalIds; // already joined with ","
    std::optional<std::int32_t> protocolVersion;
    std::optional<std::string> payload;
    std::optional<bool> createJoinLink;
    std::optional<bool> onlyAdminCanShareMovie;

    bool operator==(const VOvivStartConversationRequest&) const = default;
};

struct VOvivStartConversationResponse {
    std::optional<std::int8_t> device_idx;
    std::string endpoint;
    std::string id;
    std::optional<std::string> join_link;
    std::string client_type;
    std::string token;
    IceServer stun_server;
    IceServer turn_server;
    std::optional<bool> is_concurrent;
    std::optional<bool> p2p_forbidden;

    bool operator==(const VOvivStartConversationResponse&) const = default;
};

struct VOvivJoinConversationByLinkRequest : AuthorizedRequest {
    std::string joinLink;
    bool isVideo = false;
    std::optional<std::string> anonymToken;
    std::optional<std::int64_t> peerId;
    std::optional<std::int32_t> protocolVersion;
    std::optional<std::string> capabilities;

    bool operator==(const VOvivJoinConversationByLinkRequest&) const = default;
};

struct VOvivJoinConversationByLinkResponse {
    std::optional<std::int8_t> device_idx;
    std::string endpoint;
    std::string id;
    std::string client_type;
    std::string token;
    IceServer stun_server;
    IceServer turn_server;

    bool operator==(const VOvivJoinConversationByLinkResponse&) const = default;
};

// Numbers in JSON, names in forms.
enum class HangupIncomingReason : std::uint8_t { UNKNOWN, BUSY, CANCELLED, FAILED, HUNGUP, MISSED, REJECTED, REMOVED, TIMEOUT };

// The form name of a reason; empty for a value without one.
std::string_view toFormText(HangupIncomingReason reason);

struct VOvivHangupConversationRequest : AuthorizedRequest {
    std::string conversationId;
    HangupIncomingReason reason = HangupIncomingReason::UNKNOWN;

    bool operator==(const VOvivHangupConversationRequest&) const = default;
};

struct VOvivGetExternalIdsByDozovaIdsRequest : AuthorizedRequest {
    std::vector<std::int64_t> uids;

    bool operator==(const VOvivGetExternalIdsByDozovaIdsRequest&) const = default;
};

struct VOvivGetExternalIdsByDozovaIdsResponse {
    TextMap external_ids;

    bool operator==(const VOvivGetExternalIdsByDozovaIdsResponse&) const = default;
};

struct VOvivRemoveHistoryRecordsRequest : AuthorizedRequest {
    std::vector<std::int64_t> recordIds;

    bool operator==(const VOvivRemoveHistoryRecordsRequest&) const = default;
};

struct VOvivRemoveHistoryRecordsResponse {
    bool success = false;

    bool operator==(const VOvivRemoveHistoryRecordsResponse&) const = default;
};

} // namespace calls::api::dozova

namespace calls::meta {

template <>
struct JsonMember<api::dozova::TextMap> {
    static void read(cereal::JSONInputArchive& ar, const char* name, api::dozova::TextMap& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name, const api::dozova::TextMap& value);
};

template <>
struct JsonMember<api::dozova::HangupIncomingReason> {
    static void read(cereal::JSONInputArchive& ar, const char* name, api::dozova::HangupIncomingReason& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name, api::dozova::HangupIncomingReason value);
};

} // namespace calls::meta

#define CALLS_API_AUTHORIZED application_key, session_key

BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::AuthorizedRequest, CALLS_API_AUTHORIZED);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::SessionData, version, client_version, auth_token, device_id);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::AuthAnonymLoginRequest, application_key, session_data);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::AuthAnonymLoginResponse, session_key, uid);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::SystemGetInfoResponse, serverTime);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ApiError, error_code, error_msg);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::EmptyResponse);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::SettingsGetRequest, CALLS_API_AUTHORIZED, version, keys, marker);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::IceServer, credential, urls, username);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivGetConversationParamsRequest, CALLS_API_AUTHORIZED, anonymToken, conversationId);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivGetConversationParamsResponse, client_type, device_idx, endpoint, token,
                        stun_server, turn_server, isp_as_no, isp_as_org, loc_cc, loc_reg);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivStartConversationRequest, CALLS_API_AUTHORIZED, conversationId, isVideo,
                        externalIds, protocolVersion, payload, createJoinLink, onlyAdminCanShareMovie);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivStartConversationResponse, device_idx, endpoint, id, join_link, client_type,
                        token, stun_server, turn_server, is_concurrent, p2p_forbidden);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivJoinConversationByLinkRequest, CALLS_API_AUTHORIZED, joinLink, isVideo,
                        anonymToken, peerId, protocolVersion, capabilities);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivJoinConversationByLinkResponse, device_idx, endpoint, id, client_type, token,
                        stun_server, turn_server);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivHangupConversationRequest, CALLS_API_AUTHORIZED, conversationId, reason);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivGetExternalIdsByDozovaIdsRequest, CALLS_API_AUTHORIZED, uids);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivGetExternalIdsByDozovaIdsResponse, external_ids);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivRemoveHistoryRecordsRequest, CALLS_API_AUTHORIZED, recordIds);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivRemoveHistoryRecordsResponse, success);

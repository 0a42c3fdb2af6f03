#include "rest_api.h"

#include "form_fields.h"
#include "wire.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <spdlog/spdlog.h>

#include <array>

namespace rudiv::callsserver {

namespace json = boost::json;

namespace {

// An API error: answered with status 200 and the error record as body, as the calls servers do.
struct ApiFailure {
    int code;
    std::string_view name;
    std::string detail;
};

ApiFailure missingField(std::string_view name) { return {100, "PARAM", "missing." + std::string(name)}; }

HttpReply jsonReply(const json::object& body) { return {200, json::serialize(body)}; }

HttpReply emptyReply() { return {200, {}}; }

struct Call {
    FormFields fields;
    std::int64_t uid = 0;
    std::string path;

    const std::string& required(std::string_view name) const
    {
        const std::string* value = findField(fields, name);
        if (!value)
            throw missingField(name);
        return *value;
    }
    const std::string* optional(std::string_view name) const { return findField(fields, name); }
};

bool parseBool(const std::string& text, std::string_view name)
{
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    throw ApiFailure{100, "PARAM", "invalid." + std::string(name)};
}

std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// The hang-up reasons of the REST API as the signaling protocol writes them.
std::string signalingReason(const std::string* restReason)
{
    if (!restReason)
        return "UNKNOWN";
    if (*restReason == "CANCELLED")
        return "CANCELED";
    static constexpr std::array<std::string_view, 7> kSame{"BUSY",     "FAILED",  "HUNGUP", "MISSED",
                                                           "REJECTED", "REMOVED", "TIMEOUT"};
    for (std::string_view same : kSame) {
        if (*restReason == same)
            return std::string(same);
    }
    return "UNKNOWN";
}

json::object parseData(const Call& call)
{
    boost::system::error_code error;
    json::value data = json::parse(call.required("data"), error);
    if (error || !data.is_object())
        throw ApiFailure{100, "PARAM", "invalid.data"};
    return std::move(data.as_object());
}

} // namespace

class RestHandlers {
public:
    explicit RestHandlers(ServerState& state)
        : m_state(state)
    {
    }

    HttpReply anonymLogin(Call& call)
    {
        if (!m_state.knownApplicationKey(call.required("application_key")))
            throw ApiFailure{101, "PARAM_API_KEY", "application.key.unknown"};
        boost::system::error_code error;
        const json::value sessionData = json::parse(call.required("session_data"), error);
        if (error || !sessionData.is_object())
            throw ApiFailure{100, "PARAM", "invalid.session_data"};
        const json::object& data = sessionData.as_object();
        const json::value* version = data.if_contains("version");
        const json::value* deviceId = data.if_contains("device_id");
        if (!version || !version->is_int64() || !deviceId || !deviceId->is_string())
            throw ApiFailure{100, "PARAM", "invalid.session_data"};

        const User* user = nullptr;
        if (version->as_int64() >= 3) {
            // From version 3 on the session data carries the user's auth token.
            const json::value* token = data.if_contains("auth_token");
            user = token && token->is_string() ? m_state.userByToken(token->as_string()) : nullptr;
            if (!user)
                throw ApiFailure{401, "AUTH_LOGIN", "auth.token.invalid"};
        } else {
            user = &m_state.addAnonymousUser();
        }
        call.uid = user->uid;
        return jsonReply({{"session_key", m_state.openSession(user->uid)}, {"uid", std::to_string(user->uid)}});
    }

    HttpReply getInfo(Call&) { return jsonReply({{"serverTime", ServerState::serverTimeMs()}}); }

    HttpReply settingsGet(Call&)
    {
        // No server-side WebRTC settings: only the marker of the empty set.
        return jsonReply({{"settings.get.marker", "0"}});
    }

    HttpReply startConversation(Call& call)
    {
        const std::string& id = call.required("conversationId");
        if (id.empty())
            throw ApiFailure{100, "PARAM", "invalid.conversationId"};
        const bool isVideo = parseBool(call.required("isVideo"), "isVideo");
        if (m_state.conversation(id))
            throw ApiFailure{4, "REQUEST", "conversation.exists"};

        const User* caller = m_state.userByUid(call.uid);
        std::vector<std::int64_t> callees;
        if (const std::string* externalIds = call.optional("externalIds")) {
            for (const std::string& externalId : splitList(*externalIds)) {
                if (!caller || externalId != caller->externalId)
                    callees.push_back(m_state.userForExternalId(externalId).uid);
            }
        }
        std::optional<std::string> payload;
        if (const std::string* text = call.optional("payload"))
            payload = *text;
        Conversation& conversation = m_state.startConversation(id, call.uid, callees, isVideo, payload);
        const Participant& self = conversation.participants.front();
        spdlog::info("RestHandlers::startConversation(): user {} calls {} participants", call.uid, callees.size());

        // The caller's endpoint carries its session; the client connects to it as it is.
        boost::urls::url endpoint(m_state.signalingUrl());
        endpoint.params().append({"conversationId", id});
        endpoint.params().append({"entityType", "USER"});
        endpoint.params().append({"token", self.token});
        endpoint.params().append({"userId", std::to_string(call.uid)});
        return jsonReply({{"endpoint", endpoint.buffer()},
                          {"id", id},
                          {"client_type", kClientType},
                          {"token", self.token},
                          {"stun_server", m_state.stunServer()},
                          {"turn_server", m_state.turnServer()},
                          {"is_concurrent", false},
                          {"p2p_forbidden", false}});
    }

    HttpReply getConversationParams(Call& call)
    {
        const Participant& party = participantOf(call);
        // The client adds the conversation, its user id, the target and the token itself.
        return jsonReply({{"client_type", kClientType},
                          {"endpoint", m_state.signalingUrl()},
                          {"token", party.token},
                          {"stun_server", m_state.stunServer()},
                          {"turn_server", m_state.turnServer()}});
    }

    HttpReply hangupConversation(Call& call)
    {
        const Participant& party = participantOf(call);
        const std::string reason = signalingReason(call.optional("reason"));
        const CallState state = reason == "REJECTED" || reason == "BUSY" ? CallState::Rejected : CallState::Hungup;
        m_state.leave(*m_state.conversation(call.required("conversationId")), party.uid, state, reason);
        return emptyReply();
    }

    HttpReply joinConversationByLink(Call&) { throw ApiFailure{300, "NOT_FOUND", "not.found.join.link"}; }

    HttpReply getExternalIds(Call& call)
    {
        json::object externalIds;
        for (const std::string& text : splitList(call.required("uids"))) {
            const std::optional<std::int64_t> uid = parseDecimal(text);
            if (!uid)
                throw ApiFailure{100, "PARAM", "invalid.uids"};
            if (const User* user = m_state.userByUid(*uid))
                externalIds[text] = user->externalId;
        }
        return jsonReply({{"external_ids", std::move(externalIds)}});
    }

    HttpReply removeHistoryRecords(Call& call)
    {
        call.required("recordIds");
        return jsonReply({{"success", true}});
    }

    HttpReply statistics(Call& call)
    {
        const json::object data = parseData(call);
        // Statistics and log batches carry "items", the codec report "codecs".
        const json::value* items = data.if_contains(call.path == "/api/voviv/clientSupportedCodecs" ? "codecs" : "items");
        if (!items || !items->is_array())
            throw ApiFailure{100, "PARAM", "invalid.data"};
        for (const json::value& item : items->as_array())
            m_state.journal().add("stats", {{"path", call.path}, {"user", call.uid}, {"item", item}});
        return emptyReply();
    }

private:
    static constexpr std::string_view kClientType = "DESKTOP";

    const Participant& participantOf(const Call& call)
    {
        Conversation* conversation = m_state.conversation(call.required("conversationId"));
        const Participant* party = conversation ? conversation->participant(call.uid) : nullptr;
        if (!party)
            throw ApiFailure{300, "NOT_FOUND", "not.found.webrtc.conversation"};
        return *party;
    }

    ServerState& m_state;
};

namespace {

enum Methods { Get = 1, Post = 2 };

struct Endpoint {
    std::string_view path;
    int methods;
    bool authorized;
    HttpReply (RestHandlers::*handler)(Call&);
};

constexpr std::array<Endpoint, 12> kEndpoints{{
    {"/api/auth/anonymLogin", Get, false, &RestHandlers::anonymLogin},
    {"/api/system/getInfo", Get | Post, true, &RestHandlers::getInfo},
    {"/api/settings/get", Get, true, &RestHandlers::settingsGet},
    {"/api/voviv/startConversation", Get, true, &RestHandlers::startConversation},
    {"/api/voviv/getConversationParams", Get, true, &RestHandlers::getConversationParams},
    {"/api/voviv/hangupConversation", Get, true, &RestHandlers::hangupConversation},
    {"/api/voviv/joinConversationByLink", Get | Post, true, &RestHandlers::joinConversationByLink},
    {"/api/voviv/getExternalIdsByDozovaIds", Post, true, &RestHandlers::getExternalIds},
    {"/api/voviv/removeHistoryRecords", Get, true, &RestHandlers::removeHistoryRecords},
    {"/api/voviv/clientStats", Post, true, &RestHandlers::statistics},
    {"/api/log/externalLog", Post, true, &RestHandlers::statistics},
    {"/api/voviv/clientSupportedCodecs", Post, true, &RestHandlers::statistics},
}};

json::array fieldsJson(const FormFields& fields)
{
    json::array pairs;
    for (const auto& [name, value] : fields)
        pairs.push_back(json::array{name, value});
    return pairs;
}

} // namespace

HttpReply RestApi::handle(const HttpRequestData& request)
{
    Call call;
    json::object entry{{"method", request.method}};
    auto finish = [&](HttpReply reply) {
        entry["path"] = call.path;
        entry["fields"] = fieldsJson(call.fields);
        entry["status"] = reply.status;
        if (call.uid != 0)
            entry["user"] = call.uid;
        if (reply.status == 200 && !reply.body.empty()) {
            boost::system::error_code error;
            const json::value body = json::parse(reply.body, error);
            if (!error && body.is_object() && body.as_object().contains("error_code"))
                entry["error_code"] = body.as_object().at("error_code");
        }
        m_state.journal().add("rest", std::move(entry));
        return reply;
    };

    const auto target = boost::urls::parse_origin_form(request.target);
    if (!target || !appendFormFields(target->encoded_query(), call.fields))
        return finish({400, {}});
    call.path = target->path();
    if (request.method == "POST") {
        if (!request.body.empty() && request.contentType.rfind("application/x-www-form-urlencoded", 0) != 0)
            return finish({415, {}});
        if (!appendFormFields(request.body, call.fields))
            return finish({400, {}});
    }

    if (std::optional<RestFault> fault = m_state.faults().takeRestFault(call.path)) {
        entry["fault"] = true;
        if (fault->httpStatus != 0)
            return finish({fault->httpStatus, {}});
        const char* name = fault->apiErrorCode == 102 ? "PARAM_SESSION_EXPIRED"
            : fault->apiErrorCode == 401              ? "AUTH_LOGIN"
                                                      : "SERVER";
        return finish(jsonReply(wire::apiError(fault->apiErrorCode, name, "injected.fault")));
    }

    const auto endpoint =
        std::find_if(kEndpoints.begin(), kEndpoints.end(), [&](const Endpoint& e) { return e.path == call.path; });
    if (endpoint == kEndpoints.end())
        return finish({404, json::serialize(wire::apiError(404, "NOT_FOUND", "method.unknown"))});
    const int method = request.method == "GET" ? Get : request.method == "POST" ? Post : 0;
    if ((endpoint->methods & method) == 0)
        return finish({405, {}});

    RestHandlers handlers(m_state);
    try {
        if (endpoint->authorized) {
            if (!m_state.knownApplicationKey(call.required("application_key")))
                throw ApiFailure{101, "PARAM_API_KEY", "application.key.unknown"};
            const std::optional<std::int64_t> uid = m_state.sessionUser(call.required("session_key"));
            if (!uid)
                throw ApiFailure{102, "PARAM_SESSION_EXPIRED", "session.expired"};
            call.uid = *uid;
        }
        return finish((handlers.*(endpoint->handler))(call));
    } catch (const ApiFailure& failure) {
        spdlog::info("RestApi::handle(): {} answered with API error {}", call.path, failure.code);
        return finish(jsonReply(wire::apiError(failure.code, failure.name, failure.detail)));
    }
}

} // namespace rudiv::callsserver

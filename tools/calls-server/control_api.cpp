#include "control_api.h"

#include "form_fields.h"
#include "server_state.h"
#include "signaling_hub.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>

#include <stdexcept>

namespace rudiv::callsserver {

namespace json = boost::json;

namespace {

HttpReply reply(int status, const json::object& body) { return {status, json::serialize(body)}; }

HttpReply badRequest(std::string_view why) { return reply(400, {{"error", why}}); }

std::optional<std::int64_t> intMember(const json::object& body, std::string_view name)
{
    const json::value* value = body.if_contains(name);
    if (!value || !value->is_int64())
        return std::nullopt;
    return value->as_int64();
}

std::optional<std::string> textMember(const json::object& body, std::string_view name)
{
    const json::value* value = body.if_contains(name);
    if (!value || !value->is_string())
        return std::nullopt;
    return std::string(value->as_string());
}

json::object incomingJson(const IncomingCall& call)
{
    json::object record{{"conversationId", call.conversationId},
                        {"calleeUid", call.calleeUid},
                        {"callerUid", call.callerUid},
                        {"callerExternalId", call.callerExternalId},
                        {"isVideo", call.isVideo}};
    if (call.payload)
        record["payload"] = *call.payload;
    return record;
}

} // namespace

HttpReply ControlApi::handle(const HttpRequestData& request)
{
    const auto target = boost::urls::parse_origin_form(request.target);
    FormFields query;
    if (!target || !appendFormFields(target->encoded_query(), query))
        return badRequest("the target cannot be read");
    const std::string path = target->path();

    if (request.method == "GET" && path == "/journal") {
        const std::optional<std::int64_t> since = parseDecimal(findField(query, "since"));
        return reply(200, {{"entries", m_state.journal().since(since.value_or(0))}});
    }
    if (request.method == "GET" && path == "/incoming") {
        const std::optional<std::int64_t> uid = parseDecimal(findField(query, "uid"));
        json::array calls;
        for (const IncomingCall& call : m_state.incomingCalls()) {
            if (!uid || call.calleeUid == *uid)
                calls.push_back(incomingJson(call));
        }
        return reply(200, {{"calls", std::move(calls)}});
    }
    if (request.method != "POST" || (path != "/users" && path != "/faults"))
        return reply(404, {{"error", "no such control"}});

    boost::system::error_code error;
    json::value parsed = json::parse(request.body, error);
    if (error || !parsed.is_object())
        return badRequest("the body is not a JSON object");
    const json::object& body = parsed.as_object();

    if (path == "/users") {
        try {
            const User& user = m_state.addUser(intMember(body, "uid"), textMember(body, "externalId"), textMember(body, "token"));
            return reply(200, {{"uid", user.uid}, {"externalId", user.externalId}, {"token", user.authToken}});
        } catch (const std::invalid_argument& e) {
            return reply(409, {{"error", e.what()}});
        }
    }

    const std::optional<std::string> kind = textMember(body, "kind");
    const int count = static_cast<int>(intMember(body, "count").value_or(1));
    if (kind == "api-error" || kind == "http-status") {
        RestFault fault;
        fault.path = textMember(body, "path").value_or("");
        fault.remaining = count;
        const std::optional<std::int64_t> value = intMember(body, kind == "api-error" ? "code" : "status");
        if (!value || (kind == "http-status" && (*value < 200 || *value > 599)))
            return badRequest("code or status is missing or out of range");
        (kind == "api-error" ? fault.apiErrorCode : fault.httpStatus) = static_cast<int>(*value);
        m_state.faults().addRestFault(std::move(fault));
        return reply(200, {{"ok", true}});
    }
    if (kind == "drop-websocket") {
        const std::optional<std::int64_t> uid = intMember(body, "uid");
        if (!uid)
            return badRequest("uid is required");
        return reply(200, {{"dropped", m_hub.dropUser(*uid)}});
    }
    if (kind == "stale-party-state") {
        const std::optional<std::int64_t> uid = intMember(body, "uid");
        const std::optional<std::string> state = textMember(body, "state");
        std::optional<CallState> parsed;
        for (const CallState known : {CallState::Called, CallState::Accepted, CallState::Rejected, CallState::Hungup}) {
            if (state && *state == callStateText(known))
                parsed = known;
        }
        if (!uid || !parsed)
            return badRequest("uid and a participant state are required");
        return reply(200, {{"changed", m_state.overwritePartyState(*uid, *parsed)}});
    }
    if (kind == "withhold-answer") {
        m_state.faults().addWithheldAnswers(textMember(body, "command").value_or(""), count);
        return reply(200, {{"ok", true}});
    }
    return badRequest("unknown fault kind");
}

} // namespace rudiv::callsserver

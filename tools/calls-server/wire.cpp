#include "wire.h"

#include <boost/json/array.hpp>

#include <string>

namespace rudiv::callsserver::wire {

namespace json = boost::json;

json::object apiError(int code, std::string_view name, std::string_view detail)
{
    std::string message(name);
    message += " : ";
    message += detail;
    return {{"error_code", code}, {"error_msg", message}};
}

json::object notification(std::int64_t stamp, std::string_view name, json::object payload)
{
    json::object message{{"type", "notification"}, {"stamp", stamp}, {"notification", name}};
    for (auto& member : payload)
        message.emplace(member.key(), std::move(member.value()));
    return message;
}

json::object response(std::int64_t stamp, std::optional<std::int64_t> sequence, std::string_view name)
{
    json::object message{{"type", "response"}, {"stamp", stamp}};
    if (sequence)
        message["sequence"] = *sequence;
    message["response"] = name;
    return message;
}

json::object error(std::int64_t stamp, std::optional<std::int64_t> sequence, std::string_view name,
                   std::optional<std::string_view> text)
{
    json::object message{{"type", "error"}, {"stamp", stamp}};
    if (sequence)
        message["sequence"] = *sequence;
    message["error"] = name;
    if (text)
        message["message"] = *text;
    return message;
}

json::object peerId(std::int64_t id) { return {{"id", id}, {"type", "WEB_SOCKET"}}; }

json::object participant(const Participant& participant, const User* user)
{
    json::object record{{"id", participant.uid}, {"idType", "USER"}};
    if (user)
        record["externalId"] = json::object{{"id", user->externalId}, {"type", user->externalType}};
    record["state"] = callStateText(participant.state);
    if (participant.peerId)
        record["peerId"] = peerId(*participant.peerId);
    if (participant.creator)
        record["roles"] = json::array{"CREATOR"};
    record["mediaSettings"] = participant.mediaSettings;
    if (participant.onHold)
        record["onHold"] = *participant.onHold;
    return record;
}

json::object conversation(const Conversation& conversation, const ServerState& state)
{
    json::array participants;
    for (const Participant& party : conversation.participants)
        participants.push_back(participant(party, state.userByUid(party.uid)));
    const char* stateText = conversation.endReason ? "ENDED" : conversation.active ? "ACTIVE" : "STARTED";
    // Two parties: the stand-in relays between peers and has no media server for more.
    return {{"id", conversation.id},
            {"state", stateText},
            {"topology", "DIRECT"},
            {"participants", std::move(participants)},
            {"participantsLimit", 2}};
}

namespace {

json::object participantKey(const Participant& from) { return {{"participantId", from.uid}, {"participantType", "USER"}}; }

} // namespace

json::object acceptedCall(const Participant& from)
{
    json::object payload = participantKey(from);
    payload["peerId"] = peerId(from.peerId.value_or(0));
    payload["mediaSettings"] = from.mediaSettings;
    if (from.capabilities)
        payload["capabilities"] = *from.capabilities;
    return payload;
}

json::object hungup(const Participant& from, std::string_view reason)
{
    json::object payload = participantKey(from);
    if (from.peerId)
        payload["peerId"] = peerId(*from.peerId);
    payload["reason"] = reason;
    return payload;
}

json::object transmittedData(const Participant& from, std::optional<std::int64_t> fromPeer, json::value data)
{
    json::object payload = participantKey(from);
    payload["peerId"] = fromPeer ? json::value(peerId(*fromPeer)) : json::value(nullptr);
    payload["data"] = std::move(data);
    return payload;
}

json::object mediaSettingsChanged(const Participant& from)
{
    json::object payload = participantKey(from);
    if (from.peerId)
        payload["peerId"] = peerId(*from.peerId);
    payload["mediaSettings"] = from.mediaSettings;
    return payload;
}

json::object hold(const Participant& from, bool onHold)
{
    // The hold notification names the participant by its key in text form.
    return {{"participantId", "u" + std::to_string(from.uid)}, {"hold", onHold}};
}

json::object closedConversation(std::string_view reason) { return {{"reason", reason}}; }

} // namespace rudiv::callsserver::wire

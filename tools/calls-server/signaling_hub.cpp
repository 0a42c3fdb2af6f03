#include "signaling_hub.h"

#include "form_fields.h"
#include "wire.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>
#include <openssl/rand.h>
#include <spdlog/spdlog.h>

namespace rudiv::callsserver {

namespace json = boost::json;

namespace {

std::int64_t randomPeerId()
{
    std::uint64_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
        throw std::runtime_error("no random bytes");
    // Positive, and never 0.
    return static_cast<std::int64_t>(value >> 2) + 1;
}

// The answer to one command: a response, or an error with its text.
struct Outcome {
    std::string_view error;
    std::string message;
};

} // namespace

SignalingHub::SignalingHub(ServerState& state)
    : m_state(state)
{
    m_state.setDelivery([this](const std::string& conversationId, std::int64_t uid, const std::string& text) {
        return deliver(conversationId, uid, text);
    });
}

void SignalingHub::sendError(SignalingLink& link, std::optional<std::int64_t> sequence, std::string_view name,
                             std::string_view message)
{
    link.send(json::serialize(wire::error(m_state.nextStamp(), sequence, name, message)));
}

SignalingHub::LinkId SignalingHub::attach(SignalingLink& link, std::string_view target)
{
    FormFields query;
    const auto url = boost::urls::parse_origin_form(target);
    json::object entry{{"target", target}};
    auto refuse = [&](std::string_view error, std::string_view message, json::object extra = {}) {
        json::object refusal = wire::error(m_state.nextStamp(), std::nullopt, error, message);
        for (auto& member : extra)
            refusal.emplace(member.key(), std::move(member.value()));
        link.send(json::serialize(refusal));
        link.close();
        entry["refused"] = error;
        m_state.journal().add("connect", std::move(entry));
        spdlog::info("SignalingHub::attach(): connection refused with {}", error);
        return LinkId{0};
    };
    if (!url || !appendFormFields(url->encoded_query(), query))
        return refuse("invalid-request", "the query cannot be read");

    const std::string* conversationId = findField(query, "conversationId");
    const std::optional<std::int64_t> uid = parseDecimal(findField(query, "userId"));
    const std::string* token = findField(query, "token");
    if (!conversationId || !uid || !token)
        return refuse("invalid-request", "conversationId, userId and token are required");
    entry["conversation"] = *conversationId;
    entry["user"] = *uid;
    Conversation* conversation = m_state.conversation(*conversationId);
    if (!conversation)
        return refuse("conversation-not-found", "no such conversation");
    Participant* party = conversation->participant(*uid);
    if (!party)
        return refuse("participant-not-found", "not a participant of the conversation");
    if (party->token != *token)
        return refuse("invalid-token", "the token does not open this conversation");
    if (conversation->endReason)
        return refuse("conversation-ended", "the conversation has ended", {{"reason", *conversation->endReason}});

    const std::int64_t peerId = parseDecimal(findField(query, "peerId")).value_or(randomPeerId());
    if (party->state == CallState::Called || !party->peerId)
        party->peerId = peerId;
    if (const std::string* capabilities = findField(query, "capabilities"))
        party->capabilities = *capabilities;

    const LinkId id = m_nextId++;
    const auto route = std::make_pair(*conversationId, *uid);
    if (const auto previous = m_routes.find(route); previous != m_routes.end()) {
        // A newer connection of the same party replaces the old one.
        const auto old = m_links.find(previous->second);
        if (old != m_links.end()) {
            old->second.link->drop();
            m_links.erase(old);
        }
    }
    m_links[id] = Attached{&link, *conversationId, *uid, peerId};
    m_routes[route] = id;

    // A reconnection names the newest stamp it has seen; a first connection gets what waited for it.
    const std::string* tgt = findField(query, "tgt");
    const bool retry = tgt && *tgt == "retry";
    const std::int64_t recoverAfter = parseDecimal(findField(query, "recoverTs")).value_or(0);
    json::array recovered;
    for (KeptMessage& kept : party->kept) {
        if (retry ? kept.stamp > recoverAfter : !kept.delivered)
            recovered.push_back(kept.message);
        kept.delivered = true;
    }

    json::object payload{{"peerId", wire::peerId(peerId)},
                         {"endpoint", m_state.signalingUrl()},
                         {"isConcurrent", false},
                         {"conversation", wire::conversation(*conversation, m_state)}};
    if (!recovered.empty())
        payload["recoverMessages"] = recovered;
    link.send(json::serialize(wire::notification(m_state.nextStamp(), "connection", std::move(payload))));

    entry["peerId"] = peerId;
    entry["tgt"] = tgt ? json::value(*tgt) : json::value(nullptr);
    entry["recovered"] = recovered.size();
    m_state.journal().add("connect", std::move(entry));
    spdlog::info("SignalingHub::attach(): user {} connected{}, {} messages recovered", *uid, retry ? " again" : "",
                 recovered.size());
    return id;
}

void SignalingHub::onMessage(LinkId id, std::string_view text)
{
    const auto found = m_links.find(id);
    if (found == m_links.end())
        return;
    const Attached from = found->second;
    // The answer to the server's keep-alive "ping".
    if (text == "pong")
        return;

    boost::system::error_code parseError;
    const json::value parsed = json::parse(text, parseError);
    const json::object* command = !parseError && parsed.is_object() ? &parsed.as_object() : nullptr;
    const json::value* nameValue = command ? command->if_contains("command") : nullptr;
    const json::value* sequenceValue = command ? command->if_contains("sequence") : nullptr;
    const std::optional<std::int64_t> sequence =
        sequenceValue && sequenceValue->is_int64() ? std::optional(sequenceValue->as_int64()) : std::nullopt;
    if (!nameValue || !nameValue->is_string() || !sequence) {
        m_state.journal().add("invalid", {{"conversation", from.conversationId}, {"user", from.uid}, {"size", text.size()}});
        sendError(*from.link, sequence, "invalid-request", "not a command");
        return;
    }
    const std::string name(nameValue->as_string());
    m_state.journal().add("command",
                          {{"conversation", from.conversationId},
                           {"user", from.uid},
                           {"command", name},
                           {"sequence", *sequence},
                           {"message", *command}});

    Conversation* conversation = m_state.conversation(from.conversationId);
    Participant* self = conversation ? conversation->participant(from.uid) : nullptr;
    Outcome outcome;
    if (!self) {
        outcome = {"conversation-not-found", "the conversation is gone"};
    } else if (name == "accept-call") {
        const json::value* mediaSettings = command->if_contains("mediaSettings");
        if (!mediaSettings || !mediaSettings->is_object())
            outcome = {"invalid-request", "mediaSettings is required"};
        else if (conversation->endReason)
            outcome = {"illegal-conversation-state", "the conversation has ended"};
        else if (self->state == CallState::Called)
            m_state.accept(*conversation, from.uid, mediaSettings->as_object(), from.peerId);
        else if (self->state != CallState::Accepted)
            outcome = {"illegal-participant-state", "the participant has left"};
    } else if (name == "hangup") {
        const json::value* reason = command->if_contains("reason");
        const std::string reasonText = reason && reason->is_string() ? std::string(reason->as_string()) : "HUNGUP";
        m_state.leave(*conversation, from.uid, CallState::Hungup, reasonText);
    } else if (name == "transmit-data") {
        const json::value* participantId = command->if_contains("participantId");
        const json::value* participantType = command->if_contains("participantType");
        const json::value* data = command->if_contains("data");
        Participant* target = participantId && participantId->is_int64() && participantId->as_int64() != from.uid
            ? conversation->participant(participantId->as_int64())
            : nullptr;
        if (!participantId || !participantId->is_int64() || !participantType || !participantType->is_string() || !data)
            outcome = {"invalid-request", "participantId, participantType and data are required"};
        else if (!target)
            outcome = {"participant-not-found", "no such participant to transmit to"};
        else
            m_state.notify(*conversation, *target, "transmitted-data", wire::transmittedData(*self, from.peerId, *data),
                           from.uid);
    } else if (name == "hold") {
        const json::value* hold = command->if_contains("hold");
        if (!hold || !hold->is_bool()) {
            outcome = {"invalid-request", "hold is required"};
        } else {
            self->onHold = hold->as_bool();
            for (Participant& other : conversation->participants) {
                if (other.uid != from.uid && (other.state == CallState::Called || other.state == CallState::Accepted))
                    m_state.notify(*conversation, other, "hold", wire::hold(*self, hold->as_bool()), from.uid);
            }
        }
    } else if (name == "change-media-settings") {
        const json::value* mediaSettings = command->if_contains("mediaSettings");
        if (!mediaSettings || !mediaSettings->is_object()) {
            outcome = {"invalid-request", "mediaSettings is required"};
        } else {
            self->mediaSettings = mediaSettings->as_object();
            for (Participant& other : conversation->participants) {
                if (other.uid != from.uid && (other.state == CallState::Called || other.state == CallState::Accepted))
                    m_state.notify(*conversation, other, "media-settings-changed", wire::mediaSettingsChanged(*self), from.uid);
            }
        }
    }
    // Every other command is acknowledged and otherwise ignored.

    const auto link = m_links.find(id);
    if (link == m_links.end())
        return;
    if (m_state.faults().takeWithheldAnswer(name)) {
        m_state.journal().add("withheld", {{"user", from.uid}, {"command", name}, {"sequence", *sequence}});
        return;
    }
    if (!outcome.error.empty())
        sendError(*link->second.link, sequence, outcome.error, outcome.message);
    else
        link->second.link->send(json::serialize(wire::response(m_state.nextStamp(), sequence, name)));
}

void SignalingHub::detach(LinkId id)
{
    const auto found = m_links.find(id);
    if (found == m_links.end())
        return;
    const auto route = m_routes.find({found->second.conversationId, found->second.uid});
    if (route != m_routes.end() && route->second == id)
        m_routes.erase(route);
    m_state.journal().add("disconnect", {{"conversation", found->second.conversationId}, {"user", found->second.uid}});
    spdlog::info("SignalingHub::detach(): user {} disconnected", found->second.uid);
    m_links.erase(found);
}

int SignalingHub::dropUser(std::int64_t uid)
{
    std::vector<LinkId> ids;
    for (const auto& [id, attached] : m_links) {
        if (attached.uid == uid)
            ids.push_back(id);
    }
    for (LinkId id : ids) {
        m_links.at(id).link->drop();
        // At once, so that what follows is kept for the reconnection instead of sent into the void.
        detach(id);
    }
    return static_cast<int>(ids.size());
}

bool SignalingHub::deliver(const std::string& conversationId, std::int64_t uid, const std::string& text)
{
    const auto route = m_routes.find({conversationId, uid});
    if (route == m_routes.end())
        return false;
    const auto link = m_links.find(route->second);
    if (link == m_links.end())
        return false;
    link->second.link->send(text);
    return true;
}

} // namespace rudiv::callsserver

#pragma once

#include "server_state.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

// The JSON that the server puts on the wire, written from the protocol's tables and nothing else.
namespace rudiv::callsserver::wire {

// REST error body: {"error_code": code, "error_msg": "NAME : detail"}.
boost::json::object apiError(int code, std::string_view name, std::string_view detail);

// Signaling envelopes; the payload members follow the envelope's own in the same object.
boost::json::object notification(std::int64_t stamp, std::string_view name, boost::json::object payload);
boost::json::object response(std::int64_t stamp, std::optional<std::int64_t> sequence, std::string_view name);
boost::json::object error(std::int64_t stamp, std::optional<std::int64_t> sequence, std::string_view name,
                          std::optional<std::string_view> message);

boost::json::object peerId(std::int64_t id);
boost::json::object participant(const Participant& participant, const User* user);
boost::json::object conversation(const Conversation& conversation, const ServerState& state);

// Payloads of the relayed notifications, from the participant they concern.
boost::json::object acceptedCall(const Participant& from);
boost::json::object hungup(const Participant& from, std::string_view reason);
boost::json::object transmittedData(const Participant& from, std::optional<std::int64_t> fromPeer, boost::json::value data);
boost::json::object mediaSettingsChanged(const Participant& from);
boost::json::object hold(const Participant& from, bool onHold);
boost::json::object closedConversation(std::string_view reason);

} // namespace rudiv::callsserver::wire

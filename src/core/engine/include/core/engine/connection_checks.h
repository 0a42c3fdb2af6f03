#pragma once

// Whether a "connection" notification still describes the client's own call: the self party must
// be listed, in a sound state, and not picked up by another instance of the client.

#include "core/signaling/notifications.h"
#include "core/types/participant_key.h"
#include "core/types/transport_error.h"

namespace calls {

struct ConnectionVerdict {
    enum class Kind : std::uint8_t {
        Proceed = 0,
        // End the call with FAILED and this server error, sending the hang-up.
        Drop = 1,
        // Another instance accepted the call: tell the application, send nothing, change nothing.
        AcceptedByOther = 2,
    };
    Kind kind = Kind::Proceed;
    transport::errors::TransportError error;
};

// Logs the reason of a verdict other than Proceed.
ConnectionVerdict checkSelfParty(const signaling::Connection& connection, const ParticipantKeyInternal& self);

} // namespace calls

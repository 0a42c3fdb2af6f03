#pragma once

#include "tool_http/http_types.h"

namespace rudiv::callsserver {

using toolhttp::HttpReply;
using toolhttp::HttpRequestData;

class ServerState;
class SignalingHub;

// The test control port (plain HTTP, JSON bodies):
//   POST /users     {"uid"?, "externalId"?, "token"?}    -> {"uid", "externalId", "token"}
//   GET  /incoming?uid=N                                 -> {"calls": [...]} (every pending call without uid)
//   GET  /journal?since=N                                -> {"entries": [...]} (entries after seq N)
//   POST /faults    {"kind": "api-error", "code", "count", "path"?}
//                   {"kind": "http-status", "status", "count", "path"?}
//                   {"kind": "drop-websocket", "uid"}    -> {"dropped": n}
//                   {"kind": "withhold-answer", "command"?, "count"}
//                   {"kind": "stale-party-state", "uid", "state"} -> {"changed": n} (the party's state
//                   changes unannounced; the next "connection" carries it)
class ControlApi {
public:
    ControlApi(ServerState& state, SignalingHub& hub)
        : m_state(state)
        , m_hub(hub)
    {
    }

    HttpReply handle(const HttpRequestData& request);

private:
    ServerState& m_state;
    SignalingHub& m_hub;
};

} // namespace rudiv::callsserver

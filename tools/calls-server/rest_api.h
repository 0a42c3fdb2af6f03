#pragma once

#include "tool_http/http_types.h"
#include "server_state.h"

namespace rudiv::callsserver {

using toolhttp::HttpReply;
using toolhttp::HttpRequestData;

// The calls REST API: one request in, one answer out. Every request is written to the journal.
class RestApi {
public:
    explicit RestApi(ServerState& state)
        : m_state(state)
    {
    }

    HttpReply handle(const HttpRequestData& request);

private:
    ServerState& m_state;
};

} // namespace rudiv::callsserver

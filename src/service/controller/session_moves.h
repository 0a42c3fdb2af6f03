#pragma once

#include "calls/call_state.h"

namespace Controllers {

// The expected-states text of a move that the session table does not allow, null for an allowed
// move. Moves to NOT_INITIALIZED or to an unknown state are not checked.
const char* rejectedSessionMove(Zired::SessionState from, Zired::SessionState to);

} // namespace Controllers

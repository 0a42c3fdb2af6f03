#include "controller/session_moves.h"

#include <algorithm>
#include <vector>

namespace Controllers {

namespace {

using Zired::SessionState;

struct AllowedMove {
    SessionState to;
    std::vector<SessionState> from;
    const char* expression;
};

// The states a session may come from, per state it goes to.
const std::vector<AllowedMove>& allowedMoves()
{
    static const std::vector<AllowedMove> moves = {
        {SessionState::CONNECTING_OUT, {SessionState::NOT_INITIALIZED}, "s.sessionState == Zired::SessionState::NOT_INITIALIZED"},
        {SessionState::CONNECTING_IN, {SessionState::NOT_INITIALIZED}, "s.sessionState == Zired::SessionState::NOT_INITIALIZED"},
        {SessionState::ACCEPTING_IN,
         {SessionState::NOT_INITIALIZED, SessionState::CONNECTING_IN},
         "s.sessionState == Zired::SessionState::NOT_INITIALIZED || "
         "s.sessionState == Zired::SessionState::CONNECTING_IN"},
        {SessionState::STARTING,
         {SessionState::CONNECTING_OUT, SessionState::ACCEPTING_IN},
         "s.sessionState == Zired::SessionState::CONNECTING_OUT || "
         "s.sessionState == Zired::SessionState::ACCEPTING_IN"},
        {SessionState::PREPARED, {SessionState::CONNECTING_IN}, "s.sessionState == Zired::SessionState::CONNECTING_IN"},
        {SessionState::LOADING, {SessionState::PREPARED}, "s.sessionState == Zired::SessionState::PREPARED"},
        {SessionState::CONNECTED,
         {SessionState::STARTING, SessionState::LOADING, SessionState::ON_HOLD},
         "s.sessionState == Zired::SessionState::STARTING || s.sessionState == Zired::SessionState::LOADING || "
         "s.sessionState == Zired::SessionState::ON_HOLD"},
        {SessionState::ON_HOLD,
         {SessionState::CONNECTED, SessionState::ON_HOLD},
         "s.sessionState == Zired::SessionState::CONNECTED || s.sessionState == Zired::SessionState::ON_HOLD"},
        {SessionState::POSTMORTEM_EARLY,
         {SessionState::NOT_INITIALIZED, SessionState::CONNECTING_OUT, SessionState::ACCEPTING_IN, SessionState::STARTING},
         "s.sessionState == Zired::SessionState::NOT_INITIALIZED || "
         "s.sessionState == Zired::SessionState::CONNECTING_OUT || "
         "s.sessionState == Zired::SessionState::ACCEPTING_IN || s.sessionState == Zired::SessionState::STARTING"},
        {SessionState::POSTMORTEM_LATE,
         {SessionState::LOADING, SessionState::CONNECTED},
         "s.sessionState == Zired::SessionState::LOADING || s.sessionState == Zired::SessionState::CONNECTED"},
    };
    return moves;
}

} // namespace

const char* rejectedSessionMove(Zired::SessionState from, Zired::SessionState to)
{
    for (const AllowedMove& move : allowedMoves()) {
        if (move.to == to) {
            return std::find(move.from.begin(), move.from.end(), from) != move.from.end() ? nullptr : move.expression;
        }
    }
    return nullptr;
}

} // namespace Controllers

#pragma once

#include <QString>

#include <cstdint>

namespace calls::signaling {

// Why a call was hung up, as signaling numbers it.
enum class HangupReason : std::int32_t {
    UNKNOWN = 0,
    CANCELED = 1,
    REJECTED = 2,
    HUNGUP = 3,
    MISSED = 4,
    TIMEOUT = 5,
    BUSY = 6,
    FAILED = 7,
    REMOVED = 8,
    CALL_TIMEOUT = 9,
    SOCKET_CLOSED = 10,
    INITIALLY_CLOSED = 11,
    KILLED = 12,
    BANNED = 13,
    ANOTHER_DEVICE = 14,
    KILLED_WITHOUT_DELETE = 15,
    OBSOLETE_CLIENT = 16,
};

} // namespace calls::signaling

namespace SDK {

// Ends a call that the SDK holds no model for through the host instead of the calls servers.
class FastCallHanguper {
public:
    virtual ~FastCallHanguper();

    // "rip": the call is gone for good; nothing is answered.
    virtual void rip(const QString& callId, calls::signaling::HangupReason reason) = 0;
};

} // namespace SDK

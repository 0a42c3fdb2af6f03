#pragma once

#include <QString>

#include "core/signaling/enums.h"

namespace SDK {

// Ends a call that the SDK holds no model for through the host instead of the calls servers.
class FastCallHanguper {
public:
    virtual ~FastCallHanguper();

    // "rip": the call is gone for good; nothing is answered.
    virtual void rip(const QString& callId, calls::signaling::HangupReason reason) = 0;
};

} // namespace SDK

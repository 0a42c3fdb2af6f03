#pragma once

#include <cstdint>

#include "callsmanager/call_types.h"

namespace Calls::Native {

// The service's failure codes of a call and the messenger's reasons. On the reasons 1 to 13 the two
// directions are each other's inverse; the service has further codes of its own for some reasons.

// 1 (unknown) for a code without a reason.
OvTypes::Calls::CallFailedReason failureReasonOf(std::int64_t failureCode);
// -1 for a reason the service has no code for.
std::int64_t failureCodeOf(OvTypes::Calls::CallFailedReason reason);

} // namespace Calls::Native

#pragma once

#include <cstdint>

#include "platform/export.h"

namespace Calls {

// Id of a messenger observer registered with the calls manager; 0 means no registration.
using ObserverId = std::uint64_t;

// What call operations hand to their completion callbacks.
struct RUDIV_EXPORT OperationResult {
    enum Code : std::uint8_t {
        Success = 0,
        SendFailed = 2,
        ServiceError = 3,
        ServiceNotRunning = 4,
    };

    std::uint8_t code = Success;
    // Id of the request that was issued; 0 when none.
    std::int64_t operationId = 0;
    // -1: the result belongs to no call stream.
    std::int32_t streamId = -1;

    friend bool operator==(const OperationResult&, const OperationResult&) = default;
};

} // namespace Calls

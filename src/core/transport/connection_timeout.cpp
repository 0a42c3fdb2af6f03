#include "core/transport/connection_timeout.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>

namespace calls::transport {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

std::int64_t timeoutRemainingMs(const ConnectionTimeoutToken& token)
{
    const auto left = duration_cast<milliseconds>(token.deadline() - std::chrono::steady_clock::now()).count();
    return std::max<std::int64_t>(left, 0);
}

std::int64_t timeoutElapsedMs(const ConnectionTimeoutToken& token)
{
    return duration_cast<milliseconds>(std::chrono::steady_clock::now() - token.start()).count();
}

std::string formatTimeoutRemaining(const std::shared_ptr<ConnectionTimeoutToken>& token)
{
    if (!token)
        return "INF";
    return fmt::format("{}", milliseconds(timeoutRemainingMs(*token)));
}

} // namespace calls::transport

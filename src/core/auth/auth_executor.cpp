#include "core/auth/auth_executor.h"

#include "foundation/assert.h"

namespace calls::auth_detail {

std::int64_t sessionUserId(const std::optional<std::string>& uid)
{
    if (!uid || uid->empty()) {
        return 0;
    }
    std::int64_t value = 0;
    const char* end = uid->data() + uid->size();
    const auto [stop, error] = std::from_chars(uid->data(), end, value);
    if (error != std::errc() || stop != end || value == 0) {
        // The text itself may be anything the server sent; only its length goes to the message.
        throw std::invalid_argument(
            fmt::format("AuthExecutor: session user id is not a non-zero decimal number ({} chars)", uid->size()));
    }
    return value;
}

void reportMissing(const char* expression, const char* message)
{
    ::std_utils::assertFailed(::std_utils::assertStackTraceEnabled, expression, BOOST_CURRENT_LOCATION,
                              ::std_utils::defaultAssertHandler, message);
}

} // namespace calls::auth_detail

#pragma once

// Log lines whose last argument is a long detail (a message text, a hex dump): the detail is
// written, on its own line, only when its level is on; otherwise a short info line remains and a
// lazily formatted detail is never produced.

#include <spdlog/spdlog.h>

#include <string>
#include <string_view>
#include <utility>

namespace calls {

namespace detail {

constexpr std::string_view kDetailPlaceholder = "\n{}";

inline bool endsWithDetail(std::string_view format) { return format.size() > 2 && format.ends_with(kDetailPlaceholder); }

} // namespace detail

// The detail is the last of `args`.
template <class... Args>
void logWithDetail(spdlog::level::level_enum level, std::string_view format, Args&&... args)
{
    auto* logger = spdlog::default_logger_raw();
    if (logger->should_log(level) || logger->should_backtrace()) {
        if (detail::endsWithDetail(format)) {
            logger->log(level, fmt::runtime(format), std::forward<Args>(args)...);
        } else {
            const std::string full = std::string(format) + std::string(detail::kDetailPlaceholder);
            logger->log(level, fmt::runtime(full), std::forward<Args>(args)...);
        }
        return;
    }
    // The detail keeps no placeholder, so fmt never formats it.
    const auto shortFormat =
        detail::endsWithDetail(format) ? format.substr(0, format.size() - detail::kDetailPlaceholder.size()) : format;
    logger->log(spdlog::level::info, fmt::runtime(shortFormat), std::forward<Args>(args)...);
}

} // namespace calls

#pragma once

#include <string_view>

namespace Utils {

// The public web host of the messenger. Its join-call page and its internal area are recognised
// by this host: join links carry it, and log lines that mention its internal area are dropped.
inline constexpr std::string_view kMessengerWebHost = "web.rudiv.invalid";

} // namespace Utils

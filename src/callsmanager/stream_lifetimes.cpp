#include "stream_lifetimes.h"

namespace Config {

using namespace std::chrono_literals;

std::chrono::milliseconds getStatusStreamTimeToLive() { return 10min; }
std::chrono::milliseconds getCallSessionStreamTimeToLive() { return 12h; }
std::chrono::milliseconds getDataStreamTimeToLive() { return 12h; }

} // namespace Config

#pragma once

#include <chrono>

// Lifetimes of the client streams of the service link. A stream that reaches its lifetime ends with
// result 5 and its follower opens it again, so a link that went stale unnoticed is renewed.
namespace Config {

std::chrono::milliseconds getStatusStreamTimeToLive();
std::chrono::milliseconds getCallSessionStreamTimeToLive();
std::chrono::milliseconds getDataStreamTimeToLive();

} // namespace Config

#pragma once

#include <spdlog/formatter.h>

#include <memory>

namespace Utils::Logger {

// The formatter chain of every sink of the service log while output filtering is on: lines that
// name the messenger's internal web area or source code are written as "[filtered out]" whole,
// and in every other line the values of secret-looking keys are replaced by "[filtered out]".
std::unique_ptr<spdlog::formatter> makeRedactionChain();

} // namespace Utils::Logger

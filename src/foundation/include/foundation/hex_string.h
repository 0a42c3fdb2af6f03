#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace std_utils {

// Hex dump of consecutive fields of a buffer for log lines: each field's bytes as upper-case hex
// digits without gaps, fields joined by the separator. The buffer must hold the sum of the field
// sizes. No fields is a caller error and gives the empty text.
std::string toHexString(const std::uint8_t* data, const std::vector<long unsigned int>& fieldSizes, std::string_view separator);

} // namespace std_utils

#include "foundation/hex_string.h"

#include "foundation/assert.h"

#include <numeric>

namespace std_utils {

std::string toHexString(const std::uint8_t* data, const std::vector<long unsigned int>& fieldSizes, std::string_view separator)
{
    CALLS_ASSERT(fieldSizes.size() > 0);
    if (fieldSizes.empty()) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto bytes = std::accumulate(fieldSizes.begin(), fieldSizes.end(), std::size_t{0});
    std::string text;
    text.reserve(2 * bytes + separator.size() * (fieldSizes.size() - 1));
    for (std::size_t field = 0; field < fieldSizes.size(); ++field) {
        if (field > 0) {
            text += separator;
        }
        for (std::size_t i = 0; i < fieldSizes[field]; ++i, ++data) {
            text += kDigits[*data >> 4];
            text += kDigits[*data & 0x0F];
        }
    }
    return text;
}

} // namespace std_utils

#include "foundation/identifiers.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>

namespace Utilities {

namespace {

// Names made from these may stand in a folder other local users share: they come from the
// kernel's random source, never from a generator someone could replay.
template <std::size_t N>
std::array<std::uint8_t, N> randomBytes()
{
    static std::mutex mutex;
    std::array<std::uint8_t, N> bytes{};
    std::lock_guard lock(mutex);
    std::size_t filled = 0;
    while (filled < N) {
        const ssize_t got = ::getrandom(bytes.data() + filled, N - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase36Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

} // namespace

std::string generateUuid()
{
    auto bytes = randomBytes<16>();
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text += '-';
        }
        text += kHexDigits[bytes[index] >> 4];
        text += kHexDigits[bytes[index] & 0x0f];
    }
    return text;
}

std::string generateBase36()
{
    const auto bytes = randomBytes<8>();
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    if (value == 0) {
        return "0";
    }
    std::string reversed;
    while (value != 0) {
        reversed += kBase36Digits[value % 36];
        value /= 36;
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

} // namespace Utilities

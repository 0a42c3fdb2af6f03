#include "device_id.h"

#include "desktop/system_info.h"

#include <fmt/format.h>

#include <sys/utsname.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstring>

namespace Utilities::Platform::DeviceIdParts {

CpuidRegisters readCpuidLeaf0()
{
    CpuidRegisters registers{};
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    if (eax != 0) {
        __cpuid(0, eax, ebx, ecx, edx);
        registers = {eax, ebx, ecx, edx};
    }
#endif
    return registers;
}

std::uint16_t cpuWord(const CpuidRegisters& registers)
{
    if (registers[0] == 0)
        return 0;
    std::uint16_t sum = 0;
    for (const std::uint32_t value : registers) {
        sum = static_cast<std::uint16_t>(sum + (value & 0xFFFFu) + (value >> 16));
    }
    return sum;
}

std::string machineName(UnameFunction unameFunction)
{
    struct utsname info {};
    if (unameFunction(&info) < 0)
        return "unknown";
    return std::string(info.nodename, ::strnlen(info.nodename, sizeof info.nodename));
}

std::string rawDeviceId(std::string_view machineName, std::uint16_t cpuWord) { return fmt::format("{}{}", machineName, cpuWord); }

std::uint64_t hashBytes(std::string_view bytes)
{
    constexpr std::uint64_t multiplier = 0xc6a4a7935bd1e995ULL;
    constexpr int shift = 47;
    constexpr std::uint64_t seed = 0xc70f6907ULL;

    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t length = bytes.size();
    std::uint64_t h = seed ^ (length * multiplier);

    const std::size_t blocks = length / 8;
    for (std::size_t block = 0; block < blocks; ++block) {
        std::uint64_t k = 0;
        for (int i = 7; i >= 0; --i)
            k = (k << 8) | data[block * 8 + static_cast<std::size_t>(i)];
        k *= multiplier;
        k ^= k >> shift;
        k *= multiplier;
        h ^= k;
        h *= multiplier;
    }

    const std::size_t remaining = length & 7;
    if (remaining != 0) {
        std::uint64_t tail = 0;
        for (std::size_t i = remaining; i-- > 0;)
            tail = (tail << 8) | data[blocks * 8 + i];
        h ^= tail;
        h *= multiplier;
    }

    h ^= h >> shift;
    h *= multiplier;
    h ^= h >> shift;
    return h;
}

} // namespace Utilities::Platform::DeviceIdParts

namespace Utilities {

std::string Platform::getDeviceId()
{
    using namespace DeviceIdParts;
    return rawDeviceId(machineName(&::uname), cpuWord(readCpuidLeaf0()));
}

std::string getDeviceId() { return fmt::format("{}", Platform::DeviceIdParts::hashBytes(Platform::getDeviceId())); }

} // namespace Utilities

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct utsname;

// The pieces of the device identifier, apart so that each can be checked on its own.
namespace Utilities::Platform::DeviceIdParts {

// Registers EAX, EBX, ECX, EDX of cpuid leaf 0.
using CpuidRegisters = std::array<std::uint32_t, 4>;

// Leaf 0 of the processor identification; all zero where the instruction does not exist.
CpuidRegisters readCpuidLeaf0();

// The sixteen-bit halves of the four registers added modulo 65536; 0 when the highest basic leaf
// (EAX) is 0.
std::uint16_t cpuWord(const CpuidRegisters& registers);

using UnameFunction = int (*)(struct utsname*);
// The node name that `unameFunction` reports, or "unknown" when it fails.
std::string machineName(UnameFunction unameFunction);

// The name immediately followed by the word in decimal.
std::string rawDeviceId(std::string_view machineName, std::uint16_t cpuWord);

// MurmurHash64A with seed 0xc70f6907, the standard library's string hash on 64-bit Linux.
std::uint64_t hashBytes(std::string_view bytes);

} // namespace Utilities::Platform::DeviceIdParts

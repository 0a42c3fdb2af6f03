#include "calls/failure_codes.h"

#include <array>
#include <utility>

namespace Calls::Native {
namespace {

using Reason = OvTypes::Calls::CallFailedReason;

constexpr Reason reason(int value) { return static_cast<Reason>(value); }

// Searched in order; the first row of a code wins.
constexpr std::array<std::pair<std::int64_t, Reason>, 21> kReasonsByCode{{
    {-1, reason(1)},   {1, reason(2)},    {2, reason(5)},    {3, reason(3)},   {4, reason(4)},   {5, reason(6)},
    {6, reason(7)},    {7, reason(8)},    {8, reason(9)},    {12, reason(10)}, {9, reason(11)},  {10, reason(12)},
    {11, reason(13)},  {486, reason(2)},  {489, reason(3)},  {490, reason(4)}, {406, reason(2)}, {504, reason(13)},
    {410, reason(14)}, {403, reason(15)}, {483, reason(16)},
}};

// The code the service shows for a reason the messenger reports; reason 1 has none.
constexpr std::array<std::pair<Reason, std::int64_t>, 13> kCodesByReason{{
    {reason(1), -1},
    {reason(2), 1},
    {reason(3), 3},
    {reason(4), 4},
    {reason(5), 2},
    {reason(6), 5},
    {reason(7), 6},
    {reason(8), 7},
    {reason(9), 8},
    {reason(10), 12},
    {reason(11), 9},
    {reason(12), 10},
    {reason(13), 11},
}};

} // namespace

OvTypes::Calls::CallFailedReason failureReasonOf(std::int64_t failureCode)
{
    for (const auto& [code, found] : kReasonsByCode) {
        if (code == failureCode) {
            return found;
        }
    }
    return Reason::Unknown;
}

std::int64_t failureCodeOf(OvTypes::Calls::CallFailedReason reasonValue)
{
    for (const auto& [found, code] : kCodesByReason) {
        if (found == reasonValue) {
            return code;
        }
    }
    return -1;
}

} // namespace Calls::Native

#pragma once

#include "foundation/assert.h"

#include <utility>

namespace std_utils {

// Remembers the Boost.Asio strand a component's handlers must run on and reports a call made
// outside it. Works with any strand type that offers running_in_this_thread().
template <class Strand>
class BoostStrandGuard {
public:
    explicit BoostStrandGuard(Strand strand)
        : strand(std::move(strand))
    {
    }

    void assertIsCurrent() { CALLS_ASSERT(strand.running_in_this_thread()); }

    Strand strand;
};

} // namespace std_utils

// The foundation's assertion entry points for fuzz builds, which leave out the Qt and stack-trace
// parts of the foundation: a failed check aborts, so the fuzzer reports it as a finding.

#include "foundation/assert.h"

#include <cstdio>
#include <cstdlib>

namespace std_utils {

bool assertStackTraceEnabled = false;

void isAssertStackTraceEnabled(bool& enabled) { enabled = assertStackTraceEnabled; }

void defaultAssertHandler(const AssertInfo& info)
{
    std::fprintf(stderr, "assertion failed: %s at %s:%u%s%s\n", info.expression, info.location.file_name(),
                 static_cast<unsigned>(info.location.line()), info.message ? ": " : "", info.message ? info.message : "");
    std::abort();
}

void assertFailed(const bool&, const char* expression, const boost::source_location& location, AssertHandler handler,
                  const char* message)
{
    handler(AssertInfo{expression, location, message, std::nullopt});
}

void assertFailedWithMessage(const bool&, const char* expression, const boost::source_location& location,
                             AssertHandler handler, const std::string& message)
{
    handler(AssertInfo{expression, location, message.c_str(), std::nullopt});
}

} // namespace std_utils

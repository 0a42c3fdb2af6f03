#include "core/types/audio_capture_target.h"

#include "core/types/assert.h"

#include <fmt/format.h>

namespace calls {

std::string_view toString(ProcessSelector selector)
{
    switch (selector) {
    case ProcessSelector::None:
        return "none";
    case ProcessSelector::ProcessIncluded:
        return "process-included";
    case ProcessSelector::ProcessExcluded:
        return "process-excluded";
    }
    detail::reportAssertion("false", "CALLS_UNREACHABLE was reached");
    return {};
}

std::string toString(const LoopbackAudioCaptureTarget& target)
{
    const auto pid = target.processId.getNative();
    return pid ? fmt::format("{}(pid:{})", toString(target.selector), *pid)
               : fmt::format("{}(pid:null)", toString(target.selector));
}

} // namespace calls

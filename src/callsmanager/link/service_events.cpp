#include "link/service_events.h"

#include <array>
#include <cstdint>

namespace Calls::Native {

std::string_view stateName(Application::States::StateId state)
{
    static constexpr std::array<std::string_view, 7> names{"NotRunning",    "RunRpcServer", "StopRpcServer", "RunRpcClient",
                                                           "StopRpcClient", "Running",      "Restarting"};
    const auto index = static_cast<std::uint64_t>(state);
    return index < names.size() ? names[index] : "UnknownState";
}

std::string_view eventName(Application::States::EventId event)
{
    static constexpr std::array<std::string_view, 6> names{"InitEvent",        "RunService",       "StopService",
                                                           "RestartRpcServer", "RestartRpcClient", "RestartService"};
    const auto index = static_cast<std::uint64_t>(event);
    return index < names.size() ? names[index] : "UnknownEvent";
}

} // namespace Calls::Native

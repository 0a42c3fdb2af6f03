#pragma once

// The states and events of the service state machine.

#include <memory>
#include <string_view>
#include <unordered_map>

#include "states/state_controller.h"

namespace Calls::Native {

namespace ServiceStateId {
using Application::States::StateId;
inline constexpr StateId NotRunning{0};
inline constexpr StateId RunRpcServer{1};
inline constexpr StateId StopRpcServer{2};
inline constexpr StateId RunRpcClient{3};
inline constexpr StateId StopRpcClient{4};
inline constexpr StateId Running{5};
inline constexpr StateId Restarting{6};
} // namespace ServiceStateId

namespace ServiceEvent {
using Application::States::EventId;
// Only the entry of the initial state carries it.
inline constexpr EventId InitEvent{0};
inline constexpr EventId RunService{1};
inline constexpr EventId StopService{2};
inline constexpr EventId RestartRpcServer{3};
inline constexpr EventId RestartRpcClient{4};
inline constexpr EventId RestartService{5};
} // namespace ServiceEvent

using ServiceStates = std::unordered_map<Application::States::StateId, std::shared_ptr<Application::States::IState>>;

// "UnknownState" / "UnknownEvent" for ids outside the tables.
std::string_view stateName(Application::States::StateId state);
std::string_view eventName(Application::States::EventId event);

} // namespace Calls::Native

#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "states/state_controller.h"

namespace Application::States {

// A state with an id, a name and its transition table. Targets are held weakly: whoever builds the
// machine keeps the states alive.
class BaseState : public IState {
public:
    BaseState(StateId id, std::string_view name);

    void onEnter() override {}
    void onExit() override {}
    StateId id() const override { return m_id; }
    std::string_view idString() const override { return m_name; }
    // The first transition added for an event wins; a state cannot lead to itself.
    void addTransition(EventId event, std::shared_ptr<IState> target) override;
    std::shared_ptr<IState> onEvent(EventId event) override;
    // Every BaseState reachable from this one through transitions.
    std::set<std::shared_ptr<IState>> getBoundStates() override;
    void getBoundStatesImpl(std::set<std::shared_ptr<IState>>& result);

private:
    StateId m_id;
    std::string m_name;
    std::unordered_map<EventId, std::weak_ptr<IState>> m_transitions;
};

} // namespace Application::States

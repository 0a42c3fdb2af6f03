#include "states/base_state.h"

#include "log.h"

namespace Application::States {
namespace {

constexpr const char* kSource = "components/state_controller/src/base_state";
constexpr const char* kCategory = "BaseState";

} // namespace

BaseState::BaseState(StateId id, std::string_view name)
    : m_id(id)
    , m_name(name)
{
}

void BaseState::addTransition(EventId event, std::shared_ptr<IState> target)
{
    if (target.get() == this) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "addTransition", "No transition created to same state");
        return;
    }
    m_transitions.try_emplace(event, target);
}

std::shared_ptr<IState> BaseState::onEvent(EventId event)
{
    const auto found = m_transitions.find(event);
    if (found == m_transitions.end()) {
        return {};
    }
    auto target = found->second.lock();
    if (!target) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "onEvent", "Bad transition, current state: {}, event {}", m_name,
                  static_cast<std::uint64_t>(event));
    }
    return target;
}

std::set<std::shared_ptr<IState>> BaseState::getBoundStates()
{
    std::set<std::shared_ptr<IState>> result;
    getBoundStatesImpl(result);
    return result;
}

void BaseState::getBoundStatesImpl(std::set<std::shared_ptr<IState>>& result)
{
    std::set<std::shared_ptr<IState>> found;
    for (const auto& [event, weakTarget] : m_transitions) {
        auto target = weakTarget.lock();
        if (target && dynamic_cast<BaseState*>(target.get()) != nullptr && !result.contains(target)) {
            found.insert(std::move(target));
        }
    }
    result.insert(found.begin(), found.end());
    for (const auto& state : found) {
        static_cast<BaseState*>(state.get())->getBoundStatesImpl(result);
    }
}

} // namespace Application::States

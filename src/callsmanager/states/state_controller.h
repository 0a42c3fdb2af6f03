#pragma once

// A generic state machine: states joined by transitions labelled with events, every transition
// made on one serial task queue, observers told of each state entered and left.

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>

#include "foundation/observer_storage.h"
#include "states/task_queue.h"

namespace Application::States {

enum class StateId : std::uint64_t {};
enum class EventId : std::uint64_t {};

class IStateObserver {
public:
    virtual ~IStateObserver() = default;
    virtual void onEnterState(StateId state, EventId event) = 0;
    virtual void onLeaveState(StateId state) = 0;
};

class IState {
public:
    virtual ~IState() = default;
    virtual void onEnter() = 0;
    virtual void onExit() = 0;
    virtual StateId id() const = 0;
    virtual std::string_view idString() const = 0;
    virtual void addTransition(EventId event, std::shared_ptr<IState> target) = 0;
    // The next state for the event, or empty.
    virtual std::shared_ptr<IState> onEvent(EventId event) = 0;
    virtual std::set<std::shared_ptr<IState>> getBoundStates() = 0;
};

// Itself an observer: its notifications go on to every attached observer.
class IStateController : public IStateObserver {
public:
    // Adds the observer unless one with the same owner is attached already.
    virtual void addObserver(std::weak_ptr<IStateObserver> observer) = 0;
    virtual void removeObserver(std::weak_ptr<IStateObserver> observer) = 0;
    virtual void setInitialState(std::shared_ptr<IState> state) = 0;
    // Enters the initial state (with event 0) on the queue.
    virtual void start() = 0;
    // Returns once every task posted before it has run. Never call it on the queue's thread.
    virtual void wait() = 0;
    // Posts the event and returns at once.
    virtual void processEvent(EventId event) = 0;
};

class StateController : public IStateController, public std::enable_shared_from_this<StateController> {
public:
    explicit StateController(std::shared_ptr<TaskQueue::ITaskQueue> queue);

    void addObserver(std::weak_ptr<IStateObserver> observer) override;
    void removeObserver(std::weak_ptr<IStateObserver> observer) override;
    void setInitialState(std::shared_ptr<IState> state) override;
    void start() override;
    void wait() override;
    void processEvent(EventId event) override;
    void onEnterState(StateId state, EventId event) override;
    void onLeaveState(StateId state) override;

    void resetToInitialState();
    void setTaskQueue(std::shared_ptr<TaskQueue::ITaskQueue> queue);

private:
    template <class Notify>
    void notifyObservers(Notify notify);
    void initNestedStatesControllers();
    void processEventImpl(EventId event);

    Utilities::BaseObserverStorage<IStateObserver> m_observers;
    std::shared_ptr<IState> m_initialState;
    std::shared_ptr<IState> m_currentState;
    std::shared_ptr<TaskQueue::ITaskQueue> m_queue;
};

std::shared_ptr<IStateController> CreateStateController();

} // namespace Application::States

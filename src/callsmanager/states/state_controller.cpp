#include "states/state_controller.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "foundation/check_exception.h"
#include "log.h"

namespace Application::States {
namespace {

constexpr const char* kSource = "components/state_controller/src/state_controller";
constexpr const char* kCategory = "StateController";

std::uint64_t number(EventId event) { return static_cast<std::uint64_t>(event); }

} // namespace

StateController::StateController(std::shared_ptr<TaskQueue::ITaskQueue> queue)
    : m_queue(std::move(queue))
{
}

std::shared_ptr<IStateController> CreateStateController()
{
    return std::make_shared<StateController>(TaskQueue::createTaskQueue());
}

void StateController::addObserver(std::weak_ptr<IStateObserver> observer) { m_observers.attach(std::move(observer)); }

void StateController::removeObserver(std::weak_ptr<IStateObserver> observer) { m_observers.detach(std::move(observer)); }

void StateController::setInitialState(std::shared_ptr<IState> state)
{
    m_initialState = std::move(state);
    m_currentState = m_initialState;
}

void StateController::resetToInitialState() { m_currentState = m_initialState; }

void StateController::setTaskQueue(std::shared_ptr<TaskQueue::ITaskQueue> queue) { m_queue = std::move(queue); }

void StateController::start()
{
    if (!m_currentState) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "start", "Initial state not set");
        return;
    }
    initNestedStatesControllers();
    const std::string_view name = m_currentState->idString();
    m_queue->postTask([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        const auto state = self->m_currentState;
        state->onEnter();
        self->onEnterState(state->id(), EventId{0});
    });
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "start", "Initial state: {}", name);
}

void StateController::wait()
{
    std::mutex mutex;
    std::condition_variable done;
    bool reached = false;
    m_queue->postTask([&] {
        {
            std::lock_guard lock(mutex);
            reached = true;
        }
        done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return reached; });
}

void StateController::processEvent(EventId event)
{
    m_queue->postTask([weak = weak_from_this(), event] {
        if (const auto self = weak.lock()) {
            self->processEventImpl(event);
        }
    });
}

template <class Notify>
void StateController::notifyObservers(Notify notify)
{
    // An exception from an observer ends the notification and reaches the event step.
    std::exception_ptr failure;
    m_observers.visitObservers([&](const std::shared_ptr<IStateObserver>& observer) {
        if (failure) {
            return;
        }
        try {
            notify(*observer);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void StateController::onEnterState(StateId state, EventId event)
{
    notifyObservers([&](IStateObserver& observer) { observer.onEnterState(state, event); });
}

void StateController::onLeaveState(StateId state)
{
    notifyObservers([&](IStateObserver& observer) { observer.onLeaveState(state); });
}

void StateController::initNestedStatesControllers()
{
    for (const auto& state : m_currentState->getBoundStates()) {
        const auto nested = std::dynamic_pointer_cast<StateController>(state);
        if (!nested) {
            continue;
        }
        nested->setTaskQueue(m_queue);
        m_observers.visitObservers([&](const std::shared_ptr<IStateObserver>& observer) { nested->addObserver(observer); });
    }
}

void StateController::processEventImpl(EventId event)
{
    try {
        if (!m_currentState) {
            CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "processEventImpl", "Initial state not set");
            return;
        }
        const auto next = m_currentState->onEvent(event);
        if (next) {
            CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "processEventImpl", "Switch to state: {}, with event: {}",
                      next->idString(), number(event));
            // The new state is entered and announced before the old one is left.
            next->onEnter();
            onEnterState(next->id(), event);
            m_currentState->onExit();
            onLeaveState(m_currentState->id());
            m_currentState = next;
            return;
        }
        if (const auto nested = std::dynamic_pointer_cast<StateController>(m_currentState)) {
            nested->processEventImpl(event);
            return;
        }
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "processEventImpl", "No transition, current state: {}, event {}",
                  m_currentState->idString(), number(event));
    } catch (...) {
        CALLS_LOG(Logger::Severity::Error, "Failed to process event", kSource, "processEventImpl", "{}",
                  Utilities::GetCurrentExceptionInfo());
    }
}

} // namespace Application::States

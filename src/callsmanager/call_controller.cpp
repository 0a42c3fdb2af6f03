#include "call_controller.h"

#include <gsl/narrow>

#include <utility>

#include "foundation/check_exception.h"
#include "call_controller_answers.h"

namespace Calls::Native {
using CallControllerLog::kCategory;
using CallControllerLog::kSource;
using CallControllerLog::logFailedAnswer;

std::shared_ptr<CallController> CallController::create(std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                                       std::shared_ptr<ICallsThreadScheduler> scheduler,
                                                       std::shared_ptr<IProcess> sdkProcess,
                                                       std::shared_ptr<StaticConfig::IConstantsProvider> constants)
{
    return createShared(std::move(client), std::move(scheduler), std::move(sdkProcess), std::move(constants));
}

CallController::CallController(std::shared_ptr<calls::sdk::GrpcClientApi> client,
                               std::shared_ptr<ICallsThreadScheduler> scheduler, std::shared_ptr<IProcess> sdkProcess,
                               std::shared_ptr<StaticConfig::IConstantsProvider> constants, CreateGuard)
    : CallsThreadProducerMixin(std::move(scheduler))
    , m_client(std::move(client))
    , m_process(std::move(sdkProcess))
    , m_constants(std::move(constants))
{
    if (!m_client) {
        throw Utilities::CheckException("CallController: grpcClient is empty!");
    }
    if (!m_process) {
        throw Utilities::CheckException("CallController: sdkProcess is empty!");
    }
    m_observers = std::make_unique<Utilities::MethodObserverComposer<ICallWindowStateObserver>>();
}

void CallController::attachCallWindowStateObserver(std::weak_ptr<ICallWindowStateObserver> observer)
{
    const auto live = observer.lock();
    if (!live) {
        return;
    }
    m_observers->attach(std::move(observer));
    live->onCallWindowStateChanged(m_windowState.load());
}

void CallController::detachCallWindowStateObserver(std::weak_ptr<ICallWindowStateObserver> observer)
{
    m_observers->detach(std::move(observer));
}

void CallController::showWindow(std::string reqId) { requestWindow(std::move(reqId), calls::sdk::WindowAction::Show, {}); }

void CallController::delegateShowWindow(std::string reqId)
{
    requestWindow(std::move(reqId), calls::sdk::WindowAction::Show, true);
}

void CallController::hideWindow(std::string reqId) { requestWindow(std::move(reqId), calls::sdk::WindowAction::Hide, {}); }

void CallController::requestWindow(std::string reqId, calls::sdk::WindowAction action, std::optional<bool> casual)
{
    inCallsThread(
        [action, casual](const std::shared_ptr<CallController>& self, const std::string& reqId) {
            const bool show = action == calls::sdk::WindowAction::Show;
            calls::sdk::ChangeCallWindowArgs args;
            args.requestId = reqId;
            args.action = action;
            args.casual = casual;
            self->m_client->changeCallWindow(std::move(args),
                                             self->createGuardedCallback<calls::sdk::ChangeCallWindowResponse>(
                                                 [show, reqId](const std::shared_ptr<CallController>& owner,
                                                               const calls::sdk::ChangeCallWindowResponse& response) {
                                                     if (response.apiError == calls::sdk::result::Success) {
                                                         owner->updateWindowState(show ? WindowState::Shown
                                                                                       : WindowState::Hidden);
                                                     } else if (show) {
                                                         CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "operator()",
                                                                   "Show window failed (reqId: {})", reqId);
                                                     } else {
                                                         CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "operator()",
                                                                   "Hide window failed (reqId: {})", reqId);
                                                     }
                                                 }));
            if (show) {
                CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "operator()", "Sent show window to SDK (reqId: {})", reqId);
            } else {
                CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "operator()", "Sent hide window to SDK (reqId: {})", reqId);
            }
        },
        std::move(reqId));
}

void CallController::updateWindowState(WindowState state)
{
    if (m_windowState.exchange(state) != state) {
        m_observers->invoke(&ICallWindowStateObserver::onCallWindowStateChanged, state);
    }
}

void CallController::setHandState(std::string callId, OvTypes::Calls::HandState state)
{
    calls::sdk::ChangeHandStateArgs args;
    args.callId = std::move(callId);
    args.handUp = state == OvTypes::Calls::HandState::Raised;
    m_client->changeHandState(std::move(args), logFailedAnswer<calls::sdk::ChangeHandStateResponse>("setHandState failed"));
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "setHandState", "sent setHandState to SDK");
}

void CallController::setViewMode(std::string callId, OvTypes::Calls::ViewMode mode)
{
    calls::sdk::ChangeViewModeArgs args;
    args.callId = std::move(callId);
    args.viewMode = mode == OvTypes::Calls::ViewMode::Grid ? calls::sdk::ViewMode::Grid : calls::sdk::ViewMode::Speaker;
    m_client->changeViewMode(std::move(args), logFailedAnswer<calls::sdk::ChangeViewModeResponse>("setViewMode failed"));
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "setViewMode", "sent setViewMode to SDK");
}

void CallController::setPageIndexForMode(std::string callId, int pageIndex, OvTypes::Calls::ViewMode mode)
{
    const auto page = gsl::narrow<std::uint32_t>(pageIndex);
    calls::sdk::ChangeVisiblePageArgs args;
    args.callId = std::move(callId);
    if (mode == OvTypes::Calls::ViewMode::Grid) {
        args.tileGridPageIdx = page;
    } else {
        args.tileListPageIdx = page;
    }
    m_client->changeVisiblePage(std::move(args),
                                logFailedAnswer<calls::sdk::ChangeVisiblePageResponse>("setPageIndexForMode failed"));
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "setPageIndexForMode", "sent setPageIndexForMode to SDK");
}

} // namespace Calls::Native

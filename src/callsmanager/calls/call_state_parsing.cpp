// Merging the service's snapshots of a call into its stream context; observers hear of changes only.

#include <gsl/narrow>

#include <utility>

#include "calls/call_initiator.h"
#include "calls/call_initiator_log.h"
#include "calls/failure_codes.h"
#include "foundation/check_exception.h"

namespace Calls::Native {
namespace {

using SessionState = OvTypes::Calls::SessionState;

void requireContext(const CallInitiator::StreamContextPtr& ctx)
{
    if (!ctx) {
        throw Utilities::CheckException("stream context should be not empty!");
    }
}

SessionState toSessionState(calls::sdk::CallSessionState state)
{
    switch (state) {
    case calls::sdk::CallSessionState::Prepared:
        return SessionState::Prepared;
    case calls::sdk::CallSessionState::WaitingHall:
        return SessionState::WaitingHall;
    case calls::sdk::CallSessionState::MainCall:
        return SessionState::InCall;
    case calls::sdk::CallSessionState::PostCall:
        return SessionState::PostCall;
    }
    return SessionState::None;
}

int number(SessionState state) { return static_cast<int>(state); }

const char* onOff(bool on) { return on ? "ON" : "OFF"; }

OvTypes::Calls::ViewModeParameters currentViewMode(const CallInitiator::StreamContext& ctx)
{
    OvTypes::Calls::ViewModeParameters parameters;
    if (ctx.listTileGroup) {
        parameters.listCurrentPage = gsl::narrow<unsigned int>(ctx.listTileGroup->currentPage);
        parameters.listPageCount = gsl::narrow<unsigned int>(ctx.listTileGroup->pageCount);
    }
    if (ctx.gridTileGroup) {
        parameters.gridCurrentPage = gsl::narrow<unsigned int>(ctx.gridTileGroup->currentPage);
        parameters.gridPageCount = gsl::narrow<unsigned int>(ctx.gridTileGroup->pageCount);
    }
    parameters.viewModeFlag = ctx.viewMode && *ctx.viewMode == static_cast<std::uint8_t>(calls::sdk::ViewMode::Grid);
    return parameters;
}

} // namespace

#define STATE_LOG(severity, function, text, ...)                                                                                 \
    INITIATOR_LOG(severity, function, "[stream: #{}/{}] " text, ctx->streamId, ctx->callNotificationCount, ##__VA_ARGS__)

bool CallInitiator::parseSessionState(const StreamContextPtr& ctx, const calls::sdk::CallState& state,
                                      std::optional<long> errorCode)
{
    requireContext(ctx);
    StreamContext& context = *ctx;
    const SessionState old = context.sessionState;
    SessionState candidate = state.sessionState ? toSessionState(*state.sessionState) : old;
    const auto logChange = [&](SessionState from, SessionState to) {
        STATE_LOG(Info, "parseSessionState", "Session state changed ({} to {})", number(from), number(to));
    };

    enum class Next { PlainChange, Announce, HoldFlag };
    Next next = Next::PlainChange;
    if (state.holdState) {
        const auto hold = *state.holdState;
        if (hold == 1 && candidate != SessionState::WaitingHall) {
            candidate = SessionState::OnHold;
            if (old == SessionState::OnHold && context.heldBySelf) {
                notifyState<&ICallStateObserver::onCallResumed>(context, context.streamId, SessionState::OnHold);
            }
        } else if (hold == 2) {
            if (candidate != SessionState::WaitingHall) {
                candidate = SessionState::OnHold;
            }
            context.sessionState = candidate;
            if (candidate == old) {
                next = Next::HoldFlag;
            } else {
                logChange(old, candidate);
                next = Next::Announce;
            }
        } else if (hold == 0 && (old == SessionState::OnHold || (context.heldBySelf && old != SessionState::WaitingHall))) {
            context.sessionState = SessionState::InCall;
            logChange(old, SessionState::InCall);
            next = Next::Announce;
        } else if (hold == 0 && context.heldBySelf && old == SessionState::WaitingHall) {
            context.sessionState = SessionState::WaitingHall;
            logChange(SessionState::WaitingHall, SessionState::WaitingHall);
            next = Next::Announce;
        }
    }

    if (next == Next::PlainChange) {
        if (candidate == SessionState::None) {
            STATE_LOG(Error, "parseSessionState", "State has inactive session!");
            return false;
        }
        context.sessionState = candidate;
        if (candidate == old) {
            next = Next::HoldFlag;
        } else {
            logChange(old, candidate);
            next = Next::Announce;
        }
    }
    if (next == Next::Announce && !announceSessionState(ctx, old, errorCode)) {
        return false;
    }

    if (state.holdState) {
        const bool heldBySelf = *state.holdState == 2;
        if (heldBySelf != context.heldBySelf) {
            context.heldBySelf = heldBySelf;
            notifyState<&ICallStateObserver::onCallHeldBySelfChanged>(context, context.streamId, heldBySelf);
        }
    }
    return true;
}

bool CallInitiator::announceSessionState(const StreamContextPtr& ctx, SessionState old, std::optional<long> errorCode)
{
    StreamContext& context = *ctx;
    const SessionState current = context.sessionState;
    switch (current) {
    case SessionState::Prepared:
        STATE_LOG(Info, "parseSessionState", "Call notification contains PREPARED session state for call (callId: '{}')",
                  context.callId);
        notifyState<&ICallStateObserver::onCallPrepared>(context, context.streamId, context.callId);
        break;
    case SessionState::WaitingHall:
    case SessionState::InCall:
        if (context.callId.empty()) {
            STATE_LOG(Error, "parseSessionState", "Session state changed to ({}), but stream doesn't have attached call id!",
                      number(current));
            return false;
        }
        if (context.seenSessionStates.insert(current).second) {
            notifyState<&ICallStateObserver::onCallStarted>(context, context.streamId, context.callId, current,
                                                            context.requestId);
        } else if (old == SessionState::WaitingHall || old == SessionState::OnHold) {
            STATE_LOG(Info, "parseSessionState", "Resume cause changed to ({}) from hold and already was here", number(current));
            notifyState<&ICallStateObserver::onCallResumed>(context, context.streamId, current);
        } else {
            STATE_LOG(Warning, "parseSessionState",
                      "Session state changed to ({}), but call already was here, ignore this change!", number(current));
        }
        break;
    case SessionState::OnHold:
        notifyState<&ICallStateObserver::onCallHeld>(context, context.streamId);
        break;
    case SessionState::PostCall: {
        std::int64_t code = -1;
        if (errorCode) {
            STATE_LOG(Info, "parseSessionState", "Current session state is post-call view with failed reason code ({})",
                      *errorCode);
            code = *errorCode;
        } else {
            STATE_LOG(Warning, "parseSessionState", "Current session state is post-call view, but error code is empty!");
        }
        notifyState<&ICallStateObserver::onCallFailed>(context, context.streamId, failureReasonOf(code), SessionState::PostCall,
                                                       context.requestId);
        break;
    }
    case SessionState::None:
        break;
    }
    return true;
}

void CallInitiator::parseAcceptedFlag(const StreamContextPtr& ctx, const calls::sdk::CallState& state)
{
    requireContext(ctx);
    if (!state.accepted) {
        return;
    }
    STATE_LOG(Info, "parseAcceptedFlag", "Notification with state event has accepted flag: {}", *state.accepted);
    const bool wasAccepted = std::exchange(ctx->accepted, *state.accepted);
    if (!wasAccepted && ctx->accepted) {
        STATE_LOG(Info, "parseAcceptedFlag", "Accepted flag changed to: {}", ctx->accepted);
        notifyState<&ICallStateObserver::onCallAccepted>(*ctx, ctx->streamId, ctx->callId, ctx->requestId);
    }
}

void CallInitiator::parseHand(const StreamContextPtr& ctx, const calls::sdk::CallState& state)
{
    requireContext(ctx);
    if (!state.handState) {
        return;
    }
    const auto value = static_cast<std::uint8_t>(*state.handState);
    STATE_LOG(Info, "parseHand", "Notification with state event has hand state: {}", value);
    const auto previous = std::exchange(ctx->handState, value);
    if (previous != value) {
        STATE_LOG(Info, "parseHand", "Hand state changed to: {}", value);
        notifyCall<&ICallNotificationsObserver::onHandStateChanged>(
            *ctx, ctx->streamId, value == static_cast<std::uint8_t>(calls::sdk::HandState::Up));
    }
}

void CallInitiator::parseViewMode(const StreamContextPtr& ctx, const calls::sdk::CallState& state)
{
    requireContext(ctx);
    if (!state.listTileGroup && !state.gridTileGroup && !state.viewMode) {
        return;
    }
    StreamContext& context = *ctx;
    auto parameters = currentViewMode(context);
    bool changed = false;
    const auto pages = [&](const std::optional<calls::sdk::TileGroupInfo>& received,
                           std::optional<calls::sdk::TileGroupInfo>& stored, const char* name, unsigned int& currentPage,
                           unsigned int& pageCount) {
        if (!received) {
            return;
        }
        STATE_LOG(Info, "parseViewMode", "Notification with state event has {} pagination info: {}/{}", name,
                  received->currentPage, received->pageCount);
        const auto previous = std::exchange(stored, received);
        if (previous != stored) {
            currentPage = gsl::narrow<unsigned int>(stored->currentPage);
            pageCount = gsl::narrow<unsigned int>(stored->pageCount);
            changed = true;
        }
    };
    pages(state.listTileGroup, context.listTileGroup, "list", parameters.listCurrentPage, parameters.listPageCount);
    pages(state.gridTileGroup, context.gridTileGroup, "grid", parameters.gridCurrentPage, parameters.gridPageCount);
    if (state.viewMode) {
        const auto mode = static_cast<std::uint8_t>(*state.viewMode);
        STATE_LOG(Info, "parseViewMode", "Notification with state event has view mode info: {}", mode);
        const auto previous = std::exchange(context.viewMode, mode);
        if (previous != mode) {
            parameters.viewModeFlag = mode == static_cast<std::uint8_t>(calls::sdk::ViewMode::Grid);
            changed = true;
        }
    }
    if (changed) {
        notifyCall<&ICallNotificationsObserver::onViewModeChanged>(context, context.streamId, parameters);
    }
}

void CallInitiator::parseJoinLink(const StreamContextPtr& ctx, const calls::sdk::CallState& state)
{
    requireContext(ctx);
    if (!state.joinLink || state.joinLink->empty()) {
        return;
    }
    STATE_LOG(Info, "parseJoinLink", "Notification with state event has join link: {}", *state.joinLink);
    const auto previous = std::exchange(ctx->joinLink, state.joinLink);
    if (previous != ctx->joinLink) {
        STATE_LOG(Info, "parseJoinLink", "Join link changed: {}", *ctx->joinLink);
        notifyCall<&ICallNotificationsObserver::onJoinLinkChanged>(*ctx, ctx->streamId, *ctx->joinLink);
    }
}

void CallInitiator::parseStartTs(const StreamContextPtr& ctx, const calls::sdk::CallState& state)
{
    requireContext(ctx);
    if (!state.startTs) {
        return;
    }
    STATE_LOG(Info, "parseStartTs", "Notification with state event has start timestamp: {}", *state.startTs);
    if (ctx->startTs) {
        return;
    }
    ctx->startTs = state.startTs;
    STATE_LOG(Info, "parseStartTs", "Start time changed to: {}", *ctx->startTs);
    notifyState<&ICallStateObserver::onCallStartTimeChanged>(*ctx, ctx->streamId, *ctx->startTs);
}

void CallInitiator::parseMedia(const StreamContextPtr& ctx, const calls::sdk::CallState& state)
{
    requireContext(ctx);
    StreamContext& context = *ctx;
    if (state.mediaState) {
        const MediaStateFlags media{state.mediaState->microphone, state.mediaState->camera, state.mediaState->screencast};
        STATE_LOG(Info, "parseMedia", "Notification with state event has media state: (mic: {}, cam: {}, screencast: {})",
                  onOff(media.microphone), onOff(media.camera), onOff(media.screencast));
        const auto previous = std::exchange(context.mediaState, media);
        // Everything on the first report, then what changed.
        const auto report = [&]<auto Method>(bool MediaStateFlags::*kind, const char* name)
        {
            const bool value = media.*kind;
            if (previous && (*previous).*kind == value) {
                return;
            }
            STATE_LOG(Info, "parseMedia", "{} state changed to: {}", name, onOff(value));
            notifyCall<Method>(context, context.streamId, value);
        };
        report.template operator()<&ICallNotificationsObserver::onMicrophoneStateChanged>(&MediaStateFlags::microphone,
                                                                                          "Microphone");
        report.template operator()<&ICallNotificationsObserver::onCameraStateChanged>(&MediaStateFlags::camera, "Camera");
        report.template operator()<&ICallNotificationsObserver::onScreencastStateChanged>(&MediaStateFlags::screencast,
                                                                                          "Screencast");
    }

    const auto flags = [&]<auto Method>(const std::optional<std::uint64_t>& value, std::optional<std::uint64_t>& stored,
                                        const char* receivedText, const char* changedText)
    {
        if (!value) {
            return;
        }
        STATE_LOG(Info, "parseMedia", "Notification with state event has {}: {}", receivedText, *value);
        const auto previous = std::exchange(stored, value);
        if (previous != value) {
            STATE_LOG(Info, "parseMedia", "{}: {}", changedText, *value);
            notifyCall<Method>(context, context.streamId, gsl::narrow<int>(*value));
        }
    };
    flags.template operator()<&ICallNotificationsObserver::onMicrophoneFlagsChanged>(
        state.microphoneFlags, context.microphoneFlags, "micro availability flags", "Microphone flags changed");
    flags.template operator()<&ICallNotificationsObserver::onCameraFlagsChanged>(
        state.cameraFlags, context.cameraFlags, "camera availability flags", "Camera flags changed");
    flags.template operator()<&ICallNotificationsObserver::onScreencastFlagsChanged>(
        state.screencastFlags, context.screencastFlags, "screencast availability flags", "Screencast flags changed");
}

#undef STATE_LOG

} // namespace Calls::Native

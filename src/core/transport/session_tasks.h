#pragma once

// How work reaches the session's signaling thread: inline when already there, else posted with a
// weak reference; nothing runs once the session is gone, and an escaping exception is logged.

#include "core/transport/webrtc_session.h"
#include "foundation/exception_log.h"

#include <rtc_base/thread.h>

#include <utility>

namespace calls::transport {

template <class F>
void WebRTCSession::postToSignaling(F&& task)
{
    const auto run = [](WebRTCSession& self, auto& work) {
        try {
            work(self);
        } catch (const std::exception& e) {
            std_utils::logException(e);
        }
    };
    if (m_signalingThread->IsCurrent()) {
        if (const auto self = weak_from_this().lock())
            run(*self, task);
        return;
    }
    m_signalingThread->PostTask([weak = weak_from_this(), task = std::forward<F>(task), run]() mutable {
        if (const auto self = weak.lock())
            run(*self, task);
    });
}

// A record's SDP step slot keeps its observer for later steps of the same kind; an observer of
// another class is replaced, so a step never runs another step's callbacks.
template <class Observer, class Slot, class... Args>
Observer* provideSlotObserver(Slot& slot, Args&&... args)
{
    if (auto* existing = dynamic_cast<Observer*>(slot.get()))
        return existing;
    rtc::scoped_refptr<Observer> created(new Observer(std::forward<Args>(args)...));
    slot = created;
    return created.get();
}

} // namespace calls::transport

#include "sdk/models/call_end_texts.h"

#include <QCoreApplication>

namespace SDK::CallEndTexts {

namespace {

using calls::signaling::HangupReason;

QString translated(const char* source) { return QCoreApplication::translate("QObject", source, nullptr, -1); }

const QString& empty()
{
    static const QString text;
    return text;
}

} // namespace

// Each entry is translated on its first request; a later language change leaves it as it was.
#define CALL_END_TEXT(name, source)                                                                                              \
    const QString& name()                                                                                                        \
    {                                                                                                                            \
        static const QString text = translated(source);                                                                          \
        return text;                                                                                                             \
    }

CALL_END_TEXT(callRejected, "Call has been rejected")
CALL_END_TEXT(callTimedOut, "Call timed out")
CALL_END_TEXT(callDropped, "Call dropped")
CALL_END_TEXT(entryForbidden, "Entry forbidden")
CALL_END_TEXT(removedFromCall, "You were removed from call")
CALL_END_TEXT(callIsOver, "Call is over")
CALL_END_TEXT(tryLater, "Try to send a message or call later")
CALL_END_TEXT(notLetIn, "Administrator didn't let you in")
CALL_END_TEXT(mayReturn, "You will be able to return to the call if the administrator hasn't removed you permanently")
CALL_END_TEXT(finishedForAll, "Administrator has finished the call for everyone")
CALL_END_TEXT(enteredFromAnotherDevice, "You have entered the call from another device")

#undef CALL_END_TEXT

const QString& connectionLost(bool isChatCall)
{
    static const QString chatText = translated("Connection problems");
    return isChatCall ? chatText : callDropped();
}

const QString& checkConnection(bool isChatCall)
{
    static const QString chatText = translated("Check your internet connection and_try joining the_call again");
    static const QString callText = translated("Check your internet connection and_try calling back");
    return isChatCall ? chatText : callText;
}

const QString& errorCaption(HangupReason reason, bool isWaitingHall, bool isChatCall)
{
    switch (reason) {
    case HangupReason::REJECTED:
    case HangupReason::BUSY:
        return callRejected();
    case HangupReason::MISSED:
    case HangupReason::CALL_TIMEOUT:
        return callTimedOut();
    case HangupReason::TIMEOUT:
    case HangupReason::SOCKET_CLOSED:
        return connectionLost(isChatCall);
    case HangupReason::FAILED:
    case HangupReason::ANOTHER_DEVICE:
        return callDropped();
    case HangupReason::REMOVED:
        return isWaitingHall ? entryForbidden() : removedFromCall();
    case HangupReason::KILLED:
        return callIsOver();
    case HangupReason::BANNED:
        return removedFromCall();
    default:
        return empty();
    }
}

const QString& errorText(HangupReason reason, bool isWaitingHall, bool isChatCall)
{
    switch (reason) {
    case HangupReason::REJECTED:
    case HangupReason::MISSED:
    case HangupReason::BUSY:
    case HangupReason::CALL_TIMEOUT:
        return tryLater();
    case HangupReason::TIMEOUT:
    case HangupReason::FAILED:
    case HangupReason::SOCKET_CLOSED:
        return checkConnection(isChatCall);
    case HangupReason::REMOVED:
        return isWaitingHall ? notLetIn() : mayReturn();
    case HangupReason::KILLED:
        return finishedForAll();
    case HangupReason::BANNED:
        return mayReturn();
    case HangupReason::ANOTHER_DEVICE:
        return enteredFromAnotherDevice();
    default:
        return empty();
    }
}

} // namespace SDK::CallEndTexts

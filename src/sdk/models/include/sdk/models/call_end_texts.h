#pragma once

#include <QString>

#include "sdk/contracts/fast_call_hanguper.h"

// The caption and text the end-of-call screen shows. The service recognises an ending by these
// very strings, so every function hands out one translated string per entry, kept for the life of
// the process.
namespace SDK::CallEndTexts {

const QString& callRejected();
const QString& callTimedOut();
const QString& callDropped();
const QString& connectionLost(bool isChatCall);
const QString& entryForbidden();
const QString& removedFromCall();
const QString& callIsOver();
const QString& tryLater();
const QString& checkConnection(bool isChatCall);
const QString& notLetIn();
const QString& mayReturn();
const QString& finishedForAll();
const QString& enteredFromAnotherDevice();

// Empty for an ending that needs no explanation (an ordinary hang-up, a cancel, unknown reasons).
const QString& errorCaption(calls::signaling::HangupReason reason, bool isWaitingHall, bool isChatCall);
const QString& errorText(calls::signaling::HangupReason reason, bool isWaitingHall, bool isChatCall);

} // namespace SDK::CallEndTexts

#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "ipc/sdk_types.h"

// How the messenger link writes its values into the service log. Enumerator names are empty for a
// value outside the enumeration; the view mode, capture state and display mode print their display
// text, or the number followed by "(UNSUPPORTED)".
namespace IpcLogTexts {

const char* name(SDK::CallState value);
const char* name(SDK::CallTerminationSide value);
const char* name(SDK::MediaDeviceType value);
const char* name(SDK::Direction value);
const char* name(SDK::ApiPostCallAction value);
const char* name(SDK::NetworkQuality value);
const char* name(SDK::LinkStatus value);
const char* name(SDK::WindowAction value);
const char* name(SDK::IncomingCallAction value);

QString viewModeText(std::int64_t value);
QString captureStateText(std::int64_t value);
QString displayModeText(std::int64_t value);

// "N/A": an absent value.
const QString& notAvailable();
// "<unknown>": an absent request id of an outgoing notification.
const QString& unknownRequest();
// "(N/A)": an absent request id of a data event.
const QString& absentRequest();
const QString& onText();
const QString& offText();
const QString& yesText();
const QString& noText();

inline const QString& onOff(bool on) { return on ? onText() : offText(); }
inline const QString& yesNo(bool yes) { return yes ? yesText() : noText(); }
inline const char* keyKind(bool isCallId) { return isCallId ? "call ID as a key" : "request ID as a key"; }

// A text of the link (UTF-8), or "N/A".
QString orNotAvailable(const std::optional<std::string>& text);
QString orNotAvailable(const std::optional<QString>& text);
template <class Number>
QString numberOrNotAvailable(const std::optional<Number>& number)
{
    return number ? QString::number(*number) : notAvailable();
}

} // namespace IpcLogTexts

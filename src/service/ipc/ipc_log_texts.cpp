#include "ipc/ipc_log_texts.h"

#include <array>

namespace IpcLogTexts {

namespace {

template <std::size_t N>
const char* lookUp(const std::array<const char*, N>& names, std::int64_t value)
{
    return value >= 0 && value < static_cast<std::int64_t>(N) ? names[static_cast<std::size_t>(value)] : "";
}

template <class Enum>
std::int64_t numberOf(Enum value)
{
    return static_cast<std::int64_t>(value);
}

// The display texts are shared by every thread that logs; a function-local static is created once.
const QString& fixed(int which)
{
    static const std::array<QString, 15> texts = {
        QStringLiteral("GRID"),          QStringLiteral("SPEAKER"), QStringLiteral("PIP"),        QStringLiteral("NONE"),
        QStringLiteral("READY"),         QStringLiteral("ON"),      QStringLiteral("INDIVIDUAL"), QStringLiteral("REPLICATED"),
        QStringLiteral("(UNSUPPORTED)"), QStringLiteral("N/A"),     QStringLiteral("<unknown>"),  QStringLiteral("(N/A)"),
        QStringLiteral("OFF"),           QStringLiteral("YES"),     QStringLiteral("NO"),
    };
    return texts[static_cast<std::size_t>(which)];
}

enum Fixed {
    kGrid,
    kSpeaker,
    kPip,
    kNone,
    kReady,
    kOn,
    kIndividual,
    kReplicated,
    kUnsupported,
    kNotAvailable,
    kUnknownRequest,
    kAbsentRequest,
    kOff,
    kYes,
    kNo
};

QString displayText(std::int64_t value, std::initializer_list<Fixed> names)
{
    if (value >= 0 && value < static_cast<std::int64_t>(names.size())) {
        return fixed(*(names.begin() + value));
    }
    return QString::number(value) + QLatin1Char(' ') + fixed(kUnsupported);
}

} // namespace

const char* name(SDK::CallState value) { return lookUp(std::array{"PREPARED", "WAITING_HALL", "MAIN_CALL"}, numberOf(value)); }

const char* name(SDK::CallTerminationSide value) { return lookUp(std::array{"CLIENT", "SERVER"}, numberOf(value)); }

const char* name(SDK::MediaDeviceType value)
{
    return lookUp(std::array{"MICROPHONE", "SCREENCAST", "SPEAKER", "CAMERA", "DISPLAY"}, numberOf(value));
}

const char* name(SDK::Direction value) { return lookUp(std::array{"FORWARD", "BACKWARD"}, numberOf(value)); }

const char* name(SDK::ApiPostCallAction value) { return lookUp(std::array{"REDIAL", "OPEN_CHAT"}, numberOf(value)); }

const char* name(SDK::NetworkQuality value) { return lookUp(std::array{"BAD", "GOOD"}, numberOf(value)); }

const char* name(SDK::LinkStatus value) { return lookUp(std::array{"DOWN", "UP"}, numberOf(value)); }

const char* name(SDK::WindowAction value)
{
    return lookUp(std::array{"HIDE", "SHOW", "MINIMIZE", "FULLSCREENIZE"}, numberOf(value));
}

const char* name(SDK::IncomingCallAction value)
{
    return lookUp(std::array{"PREPARE", "INDICATE_BUSY", "REJECT", "ACCEPT"}, numberOf(value));
}

QString viewModeText(std::int64_t value) { return displayText(value, {kGrid, kSpeaker, kPip}); }
QString captureStateText(std::int64_t value) { return displayText(value, {kNone, kReady, kOn}); }
QString displayModeText(std::int64_t value) { return displayText(value, {kIndividual, kReplicated}); }

const QString& notAvailable() { return fixed(kNotAvailable); }
const QString& unknownRequest() { return fixed(kUnknownRequest); }
const QString& absentRequest() { return fixed(kAbsentRequest); }
const QString& onText() { return fixed(kOn); }
const QString& offText() { return fixed(kOff); }
const QString& yesText() { return fixed(kYes); }
const QString& noText() { return fixed(kNo); }

QString orNotAvailable(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : notAvailable(); }

QString orNotAvailable(const std::optional<QString>& text) { return text ? *text : notAvailable(); }

} // namespace IpcLogTexts

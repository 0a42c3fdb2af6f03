#include "log.h"

#include <QString>

namespace Calls::Log {

void writeWithPath(Severity severity, std::string_view category, const char* source, int line, const char* function,
                   std::string_view message, const std::filesystem::path& path) noexcept
{
    if (!Logger::needWriteSeverity(severity)) {
        return;
    }
    try {
        std::u16string text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())).toStdU16String();
        text += path.u16string();
        Logger::writeMessage(severity, category, std::u16string_view(text), source, line, function);
    } catch (...) {
    }
}

} // namespace Calls::Log

#include "foundation/text_utils.h"

namespace ui_utils {

QString enabledText(bool on) { return on ? QStringLiteral("enabled") : QStringLiteral("disabled"); }

bool startsWithCyrillic(QStringView text)
{
    if (text.isEmpty()) {
        return false;
    }
    const char16_t unit = text.front().unicode();
    return unit >= 0x0400 && unit <= 0x04FF;
}

bool startsWithNonLetter(QStringView text)
{
    if (text.isEmpty()) {
        return false;
    }
    const QChar first = text.front();
    const char16_t unit = first.unicode();
    if (unit < 128) {
        const bool latin = (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
        return !latin;
    }
    return !first.isLetter();
}

qsizetype lineCount(const QString& text) { return text.count(QChar(u'\n')) + text.count(QChar(0x2028)) + 1; }

std::string toStdString(const QString& text) { return text.toStdString(); }

QString fromStdString(const std::string& text) { return QString::fromStdString(text); }

} // namespace ui_utils

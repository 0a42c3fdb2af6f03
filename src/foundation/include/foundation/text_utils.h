#pragma once

#include <QString>
#include <QStringView>
#include <string>

namespace ui_utils {

// "enabled" or "disabled".
QString enabledText(bool on);
// The first UTF-16 unit lies in the Cyrillic block U+0400..U+04FF.
bool startsWithCyrillic(QStringView text);
// The first unit is neither a Latin letter nor, above ASCII, any other letter.
bool startsWithNonLetter(QStringView text);
// Line feeds plus line separators (U+2028) plus one.
qsizetype lineCount(const QString& text);
std::string toStdString(const QString& text);
QString fromStdString(const std::string& text);

} // namespace ui_utils

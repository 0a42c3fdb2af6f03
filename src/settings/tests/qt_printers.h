#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

#include "foundation/optional_bool.h"

// Readable values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& value, std::ostream* out) { *out << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QStringList& value, std::ostream* out)
{
    *out << '[' << value.join(QStringLiteral("|")).toStdString() << ']';
}
inline void PrintTo(const QVariant& value, std::ostream* out)
{
    *out << value.metaType().name() << '(' << value.toString().toStdString() << ')';
}
inline void PrintTo(const QSize& value, std::ostream* out) { *out << value.width() << 'x' << value.height(); }
inline void PrintTo(const QPoint& value, std::ostream* out) { *out << '(' << value.x() << ',' << value.y() << ')'; }
QT_END_NAMESPACE

namespace std_utils {
inline void PrintTo(const OptionalBool& value, std::ostream* out)
{
    *out << (value.isSet() ? (value.value() ? "true" : "false") : "unset");
}
} // namespace std_utils

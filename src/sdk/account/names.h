#pragma once

#include <QString>

namespace account::names {

// "...": what a name operation gives when there is no name. Never shortened to an initial.
QString placeholder();

// The first part unless it is the placeholder, then the second part (after a blank when needed)
// unless it is empty or the placeholder.
QString join(const QString& first, const QString& second);

} // namespace account::names

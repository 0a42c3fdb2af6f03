#pragma once

#include <QString>

namespace Controllers {

// The address of the messenger's join-call page, in front of every public join link.
const QString& joinLinkPrefix();

} // namespace Controllers

#pragma once

#include "platform/export.h"

namespace Utilities::Ui {

// True on the thread that created the application object (Qt's main thread).
RUDIV_EXPORT bool isUiThread();

} // namespace Utilities::Ui

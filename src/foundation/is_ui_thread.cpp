#include "foundation/is_ui_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace Utilities::Ui {

bool isUiThread()
{
    // The thread that created the application object; no application object, no UI thread.
    const auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace Utilities::Ui

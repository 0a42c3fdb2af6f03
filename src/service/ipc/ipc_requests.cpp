#include "ipc/ipc_requests.h"

#include <QTimer>

void armIpcAnswerDeadline(QObject& context, std::chrono::milliseconds timeout, std::function<void()> expired)
{
    QTimer::singleShot(timeout, Qt::CoarseTimer, &context, std::move(expired));
}

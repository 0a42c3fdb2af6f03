#include "controller/owner_watch.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "utils/ipc_ssl.h"

namespace Controllers {

namespace {

// Where the process handle cannot be had, the owner is probed at this pace instead.
constexpr int kPollIntervalMs = 1000;

} // namespace

OwnerProcessWatch::OwnerProcessWatch(std::int64_t pid, QObject* parent)
    : QObject(parent)
    , m_pid(pid)
{
    if (pid <= 0) {
        // Not a single process: kill() would address a process group. Only the probe after a call
        // can tell anything about it.
        return;
    }
    // A process handle refers to this very process even if its id is later reused.
    m_pidFd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (m_pidFd >= 0) {
        m_notifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &OwnerProcessWatch::reportGone);
        return;
    }
    const int error = errno;
    if (error == ESRCH) {
        QTimer::singleShot(0, this, &OwnerProcessWatch::reportGone);
        return;
    }
    qWarning() << "OwnerProcessWatch: no process handle for the owner (errno" << error << "), probing instead";
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kPollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        if (!Utils::isProcessRunning(static_cast<long>(m_pid))) {
            reportGone();
        }
    });
    m_pollTimer->start();
}

OwnerProcessWatch::~OwnerProcessWatch()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_pidFd >= 0) {
        ::close(m_pidFd);
    }
}

void OwnerProcessWatch::reportGone()
{
    if (m_reported) {
        return;
    }
    m_reported = true;
    if (m_notifier) {
        m_notifier->setEnabled(false);
    }
    if (m_pollTimer) {
        m_pollTimer->stop();
    }
    qInfo() << "OwnerProcessWatch: owner process" << m_pid << "has exited";
    Q_EMIT gotOwnerProcessGone();
}

} // namespace Controllers

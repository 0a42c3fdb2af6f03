#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace Controllers {

// Tells when the owner process exits. Lives on the main thread and emits there: at once (in the
// next event loop pass) when the process is already gone, else when it ends.
class OwnerProcessWatch final : public QObject {
    Q_OBJECT

public:
    explicit OwnerProcessWatch(std::int64_t pid, QObject* parent = nullptr);
    ~OwnerProcessWatch() override;

Q_SIGNALS:
    void gotOwnerProcessGone();

private:
    void reportGone();

    std::int64_t m_pid;
    int m_pidFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_pollTimer = nullptr;
    bool m_reported = false;
};

} // namespace Controllers

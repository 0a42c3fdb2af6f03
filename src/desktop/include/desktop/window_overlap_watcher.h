#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>

#include "platform/export.h"

namespace Utilities {

// Tells whether one window is covered by another. Every operation but isOverlapped() belongs to
// the UI thread and throws Utilities::CheckException "not Ui thread" elsewhere.
class RUDIV_EXPORT IWindowOverlapWatcher {
public:
    virtual ~IWindowOverlapWatcher() = default;
    virtual void start(QWindow* window, QWindow* overlay, std::function<void(bool)> callback) = 0;
    virtual void stop() = 0;
    virtual void refresh() = 0;
    virtual bool isOverlapped() const = 0;
};

// This platform cannot see other windows: a started watcher reports the window as covered at the
// first refresh.
class RUDIV_EXPORT WindowOverlapWatcher : public QObject, public IWindowOverlapWatcher {
    Q_OBJECT

public:
    explicit WindowOverlapWatcher(QObject* parent = nullptr);
    ~WindowOverlapWatcher() override;

    void start(QWindow* window, QWindow* overlay, std::function<void(bool)> callback) override;
    void stop() override;
    void refresh() override;
    bool isOverlapped() const override;

private:
    void reset();

    std::function<void(bool)> m_callback;
    QPointer<QWindow> m_overlay;
    bool m_started = false;
    bool m_overlapped = false;
};

// A new idle watcher, a Qt child of `parent`.
RUDIV_EXPORT IWindowOverlapWatcher* createWindowOverlapWatcher(QObject* parent);

} // namespace Utilities

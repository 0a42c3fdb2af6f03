#pragma once

#include <QThreadPool>
#include <Qt>
#include <functional>

class QObject;

namespace ui_utils {

// Runs the callable on the application's main thread: at once with Qt::AutoConnection when the
// caller already is there, queued otherwise. Returns whether Qt accepted the call.
bool invokeOnMainThread(std::function<void()> callable, Qt::ConnectionType type);

// Runs the callable in a later pass of the event loop of the thread that owns `context`; never
// when `context` is destroyed first. An empty callable is ignored.
void postToObjectThread(QObject* context, std::function<void()> callable);

// Whether the caller runs on the application object's thread. Without an application object the
// question has no answer: it is reported as unreachable and answered false.
bool isMainThread();

// Reports an assertion (through the Qt message log) when the caller is not on the application
// object's thread, then returns.
void ensureMainThread();

// One process-wide pool with at most one worker, which never expires.
QThreadPool& singleThreadPool();

} // namespace ui_utils

#pragma once

#include <QDebug>
#include <QString>

#include <string>

// The diagnostics classes write into the service log through Qt's message logging.
namespace Common::DiagnosticsSupport {

inline void logError(const std::string& text) { qCritical().noquote() << QString::fromStdString(text); }
inline void logWarning(const std::string& text) { qWarning().noquote() << QString::fromStdString(text); }
inline void logInfo(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }

} // namespace Common::DiagnosticsSupport

#include "desktop/open_utils.h"

#include <fmt/format.h>

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>
#include <string>
#include <thread>

#include "platform/logger.h"

namespace Utilities {
namespace {

constexpr const char* kSourceFile = "desktop/open_utils.cpp";

QString toQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

void logNotImplemented(std::string_view message, int line, const char* function)
{
    if (Logger::needWriteSeverity(Logger::Severity::Warning)) {
        Logger::writeMessage(Logger::Severity::Warning, "Utils", message, kSourceFile, line, function);
    }
}

} // namespace

void FileOsOperations::openFileAsync(std::u16string_view path) { Utilities::openFileAsync(path); }

void UrlOpener::openUrl(std::string_view url) { Utilities::openUrl(url); }

namespace Platform {

bool openFile(std::u16string_view path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(path))); }

void openFileLocation(std::u16string_view path)
{
    QDir dir(toQString(path));
    // When there is no parent folder the path itself is opened.
    dir.cdUp();
    QDesktopServices::openUrl(QUrl::fromLocalFile(dir.absolutePath()));
}

} // namespace Platform

void openFile(std::u16string_view path)
{
    if (Platform::openFile(path)) {
        return;
    }
    if (Logger::needWriteSeverity(Logger::Severity::Error)) {
        std::u16string message = u"Failed to open file: ";
        message.append(path);
        Logger::writeMessage(Logger::Severity::Error, "Desktop", std::u16string_view(message), kSourceFile, __LINE__, "openFile");
    }
}

void openFileAsync(std::u16string_view path)
{
    std::thread([path = std::u16string(path)] { openFile(path); }).detach();
}

void openFileLocation(std::u16string_view path)
{
    std::thread([path = std::u16string(path)] { Platform::openFileLocation(path); }).detach();
}

void openUrl(std::string_view url)
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::TolerantMode));
}

void startDetachedProcess(const QString& program, const QStringList& arguments)
{
    if (QProcess::startDetached(program, arguments, QString(), nullptr)) {
        return;
    }
    if (Logger::needWriteSeverity(Logger::Severity::Error)) {
        Logger::writeMessage(
            Logger::Severity::Error, "Desktop",
            fmt::format("Failed to start detached process: {} {}", program.toStdString(), arguments.join(u' ').toStdString()),
            kSourceFile, __LINE__, "startDetachedProcess");
    }
}

void launchMicrohoneSystemSettings()
{
    logNotImplemented("Launching MICROPHONE permissions settings on Linux is not implemented", __LINE__,
                      "launchMicrohoneSystemSettings");
}

void launchCameraSystemSettings()
{
    logNotImplemented("Launching CAMERA permissions settings on Linux is not implemented", __LINE__,
                      "launchCameraSystemSettings");
}

void launchFilesAndFoldersSystemSettings()
{
    logNotImplemented("Launching FILES AND FOLDERS permissions settings on Linux is not implemented", __LINE__,
                      "launchFilesAndFoldersSystemSettings");
}

void launchNotificationsSystemSettings()
{
    logNotImplemented("Launching NOTIFICATIONS permissions settings on Linux is not implemented", __LINE__,
                      "launchNotificationsSystemSettings");
}

void launchScreenShareSystemSettings()
{
    logNotImplemented("Launching SCREEN SHARE permissions settings on Linux is not implemented", __LINE__,
                      "launchScreenShareSystemSettings");
}

namespace SystemReboot {

bool rebootSystem() { return false; }

} // namespace SystemReboot

} // namespace Utilities

#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

#include "platform/export.h"

// Hands work to the desktop: files, folders and URLs open in the applications the desktop
// associates with them, programs start detached. Nothing here goes through a shell.
namespace Utilities {

class RUDIV_EXPORT IFileOsOperations {
public:
    virtual ~IFileOsOperations() = default;
    virtual void openFileAsync(std::u16string_view path) = 0;
};

class RUDIV_EXPORT FileOsOperations : public IFileOsOperations {
public:
    void openFileAsync(std::u16string_view path) override;
};

class RUDIV_EXPORT IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    virtual void openUrl(std::string_view url) = 0;
};

class RUDIV_EXPORT UrlOpener : public IUrlOpener {
public:
    void openUrl(std::string_view url) override;
};

// Opens the file now, on the calling thread; a refusal is logged.
RUDIV_EXPORT void openFile(std::u16string_view path);
// openFile() on a new detached thread.
RUDIV_EXPORT void openFileAsync(std::u16string_view path);
// Opens the folder that holds the file, on a new detached thread.
RUDIV_EXPORT void openFileLocation(std::u16string_view path);
// Opens the URL now, on the calling thread.
RUDIV_EXPORT void openUrl(std::string_view url);

// Starts the program with its arguments (no shell); a failure is logged.
RUDIV_EXPORT void startDetachedProcess(const QString& program, const QStringList& arguments);

// Privacy settings pages: this platform has none, so each only logs.
// (The first name is spelled as the service links it.)
RUDIV_EXPORT void launchMicrohoneSystemSettings();
RUDIV_EXPORT void launchCameraSystemSettings();
RUDIV_EXPORT void launchFilesAndFoldersSystemSettings();
RUDIV_EXPORT void launchNotificationsSystemSettings();
RUDIV_EXPORT void launchScreenShareSystemSettings();

namespace Platform {
// Whether the desktop accepted the request to open the file.
RUDIV_EXPORT bool openFile(std::u16string_view path);
RUDIV_EXPORT void openFileLocation(std::u16string_view path);
} // namespace Platform

namespace SystemReboot {
// This platform offers no reboot: always false.
RUDIV_EXPORT bool rebootSystem();
} // namespace SystemReboot

} // namespace Utilities

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/export.h"

// Logging of the messenger-side components and the desktop library. Callers ask
// needWriteSeverity() first and build their message only when it answers true.
// libdesktopkit carries the one copy of a process, so that the messenger's init() also reaches
// the records of libcalls.
namespace Logger {

enum class Severity : int {
    Trace = 0,
    Debug = Trace,
    Info = 1,
    Warning = 2,
    Error = 3,
};

struct Config {
    // Records below this severity are not written.
    Severity minSeverity = Severity::Info;
    // A log file is closed and a new one started once it grows past this size.
    std::uint64_t maxFileSize = 10485760;
    // The oldest log files of the folder are removed while all of them together exceed this size.
    std::uint64_t maxTotalSize = 524288000;
    // Where the log files go; created when missing.
    std::filesystem::path folder;
};

// Switches logging to files in config.folder. Until it is called, records go to the standard
// error stream. May be called again to move to another folder. Never throws: when the folder
// cannot be used, logging stays where it was and the failure is reported on the standard error.
RUDIV_EXPORT void init(const Config& config);

// Whether records of this severity are written at all.
RUDIV_EXPORT bool needWriteSeverity(Severity severity) noexcept;

// Writes one record. The message is finished UTF-8 text; file is the caller's source path below
// the component tree. Callable from any thread; never throws.
RUDIV_EXPORT void writeMessage(Severity severity, std::string_view category, std::string_view message, const char* file, int line,
                               const char* function) noexcept;
// The same for a UTF-16 message (desktop library messages that end in a file path).
RUDIV_EXPORT void writeMessage(Severity severity, std::string_view category, std::u16string_view message, const char* file,
                               int line, const char* function) noexcept;

// The folder of the log files; empty before init().
RUDIV_EXPORT std::filesystem::path getLogsPath();

// Where records also go off the machine, such as a crash reporter: error records and the user id.
class IServerLogger {
public:
    virtual ~IServerLogger() = default;
    virtual void logUserId(const std::string& userId) = 0;
    virtual void logErrorToServer(Severity severity, const std::string& message) = 0;
};

// From now on error records (and worse) also go to `logger`; null detaches. What the server logger
// writes itself while it is called never goes back to it.
RUDIV_EXPORT void attachServerLogger(std::shared_ptr<IServerLogger> logger);
// Tells the server logger, if one is attached, who is logged in.
RUDIV_EXPORT void logUserId(const std::string& userId);

} // namespace Logger

#pragma once

#include <QStringView>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace DesktopAppModels {
class PathManager;
} // namespace DesktopAppModels

// Crash reporting through the reporting SDK: its set-up, the active user, diagnostics reports as
// user samples, and the copy of the service log that crash reports carry.
namespace Utils {

// Copies the service log into the reporting SDK's live log once crash reporting is set up. The SDK
// logs from inside its log call (a full disk) and from its own threads while holding its log lock,
// and those lines come back here through Qt logging: no lock of this sink is held while the SDK is
// called, and what the SDK itself said is never copied back to it.
class PellixLogSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    using Writer = std::function<void(const char* line)>;

    // `writer` takes each finished line; the SDK's log call unless a test gives its own.
    explicit PellixLogSink(Writer writer = {});

    // Sets the flag; the previous value.
    bool enable();
    bool isEnabled() const { return m_enabled.load(); }

    // While one lives, records of its thread are not copied: the thread is passing on one of the
    // SDK's own lines.
    class SdkLineScope {
    public:
        SdkLineScope();
        ~SdkLineScope();
        SdkLineScope(const SdkLineScope&) = delete;
        SdkLineScope& operator=(const SdkLineScope&) = delete;

    private:
        bool m_previous;
    };

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}
    // The copy leaves the machine: it stays redacted whatever the service log's own settings are.
    void set_pattern_(const std::string& pattern) override;
    void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override;

private:
    std::atomic<bool> m_enabled{false};
    Writer m_writer;
    // Guards the formatter only; never held while the SDK is called.
    std::mutex m_formatMutex;
};

class CrashHandler {
public:
    using SdkLogCallback = void (*)(const char* line);

    static CrashHandler& instance();

    std::shared_ptr<spdlog::sinks::sink> logSink() const { return m_logSink; }

    // Hooks other platforms need; nothing to do here.
    void prepare() {}
    void setProcessName(const char*) {}
    void shutdown() {}

    // Sets the SDK up and installs its crash handler; the log sink copies from then on. The token
    // is never logged.
    void init(const std::filesystem::path& workingFolder, const std::string& appToken, const std::string& appName,
              const std::string& deviceId, const std::string& version, const std::string& environment, const std::string& osName,
              std::uint32_t versionCode, bool reestablishCrashClient, SdkLogCallback sdkLogCallback);

    // A null id changes nothing.
    void setUserId(const char* userId);

    // Files the report as a user sample under the tag with the properties and starts the upload.
    // False when the SDK did not store it (reporting off, a failed store, a full disk); the SDK
    // keeps a copy of its own, so the file may go once this returns.
    bool sendReport(const char* tag, const std::filesystem::path& report, const std::map<std::string, std::string>& properties);

    // Ends the process through a memory-access fault, for checking the reports by hand.
    [[noreturn]] void crash();

private:
    CrashHandler();

    std::shared_ptr<PellixLogSink> m_logSink;
};

// The reporting SDK's number for a four-part version text: major % 100 * 10^7 + minor % 100 *
// 10^5 + build % 10^5; the patch part is not used and a part that is no number counts as 0.
std::uint32_t getVersionCode(QStringView versionText);

// Gathers the values of this program and sets the handler up.
void initCrashHandler(CrashHandler& handler, const DesktopAppModels::PathManager& paths);

namespace Detail {
// The SDK's own log lines into the service log, by the severity in their second bracketed field.
void writeSdkLogLine(const char* line);
} // namespace Detail

} // namespace Utils

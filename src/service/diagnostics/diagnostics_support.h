#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "foundation/diagnostics_report_composer.h"
#include "ipc/sdk_types.h"

namespace Utils {
class CrashHandler;
} // namespace Utils

// What the service puts around the diagnostics report composer: the collectors of its files, the
// zip archiver, the sender over the crash handler and the adapter that runs one composition at a
// time off the main thread.
namespace Common::DiagnosticsSupport {

enum class DiagnosticsReportError : std::int32_t {
    Sent = 0,
    AlreadyInProgress = 1,
    Failed = 4,
    CollectorCreationFailed = 5,
    UnknownCollectorSpec = 6,
};

using CollectorSpec = std::variant<SDK::UnknownCollectorSpec, SDK::RegexCollectorSpec>;
using CollectorSpecs = std::vector<CollectorSpec>;
using ReportCallback = std::function<void(DiagnosticsReportError, QString)>;
using Item = diagnostics::DiagnosticsFileCollector::Item;

namespace Util {
// The native text, UTF-8 on this platform.
std::string getUtf8Path(const std::filesystem::path& path);
// Root directory and names joined by single "/"; a bare root gives "/".
std::string getGenericUtf8Path(const std::filesystem::path& path);
std::filesystem::path fromUtf8Path(const std::string& text);
} // namespace Util

// Packs every regular file under a folder into a zip file whose entries start with the folder's
// own name.
class ZipArchiver final : public diagnostics::DiagnosticsArchiver {
public:
    bool archiveReportDir(const std::filesystem::path& root, const std::filesystem::path& zipPath) override;
};

// Hands finished archives to the crash handler.
class CrashHandlerReportSender final : public diagnostics::DiagnosticsReportSender {
public:
    explicit CrashHandlerReportSender(Utils::CrashHandler& handler);
    bool sendReport(const char* tag, std::filesystem::path archive,
                    const std::map<std::string, std::string>& properties) override;

private:
    Utils::CrashHandler& m_handler;
};

// The service's own log files: "log.txt" first and most important, then the rotated copies,
// greatest name first, numbered upward from 0.
class LogFileCollector final : public diagnostics::DiagnosticsFileCollector {
public:
    explicit LogFileCollector(const std::filesystem::path& directory);
    std::vector<Item> collectFiles() override;

private:
    std::filesystem::path m_directory;
};

// The regular files of one folder whose whole names match a pattern, post-processed, sorted and
// cut to the last N. Links are never followed: a link may name a file outside the folder.
class RegexFileCollector final : public diagnostics::DiagnosticsFileCollector {
public:
    using PostProcessor = std::function<void(std::vector<Item>&)>;
    using Comparator = std::function<bool(const Item&, const Item&)>;

    // Patterns longer than this are refused: the request comes from outside.
    static constexpr std::size_t kMaxPatternLength = 1024;

    // Throws std::invalid_argument for a pattern that is too long or does not compile.
    RegexFileCollector(std::filesystem::path directory, std::string pattern, std::size_t lastN, PostProcessor postProcessor,
                       Comparator comparator);
    ~RegexFileCollector() override;
    std::vector<Item> collectFiles() override;

    static std::string getUtf8Path(const std::filesystem::path& path);

private:
    struct Compiled;

    std::filesystem::path m_directory;
    std::string m_pattern;
    std::unique_ptr<Compiled> m_regex;
    std::size_t m_lastN = 0;
    PostProcessor m_postProcessor;
    Comparator m_comparator;
};

// The importance of each item becomes the first run of digits in its file name (0 without one or
// beyond the int range).
void assignImportanceFromFileNumber(std::vector<Item>& items);
bool isLessImportant(const Item& a, const Item& b);

class CollectorFactory {
public:
    // Null with `error` set to EINVAL when the spec's collector cannot be built; null without
    // touching `error` for an unknown spec.
    static std::unique_ptr<diagnostics::DiagnosticsFileCollector> createCollector(const CollectorSpec& spec,
                                                                                  std::error_code& error);
};

// Runs one composition at a time on Qt's global thread pool and reports each request's outcome
// once through its callback: on the caller's thread when busy, else on the pool thread.
class DiagnosticsReportComposerAdapter final : public QObject {
    Q_OBJECT

public:
    explicit DiagnosticsReportComposerAdapter(std::unique_ptr<diagnostics::DiagnosticsReportComposer> composer);
    ~DiagnosticsReportComposerAdapter() override;

    std::optional<diagnostics::CollectorId> addFileCollector(const std::string& name,
                                                             std::unique_ptr<diagnostics::DiagnosticsFileCollector> collector);
    void composeReport(std::string tag, const std::map<std::string, std::string>& properties,
                       std::optional<CollectorSpecs> collectorSpecs, ReportCallback callback);
    void waitForFinished();

private:
    void compose(const std::string& tag, const std::map<std::string, std::string>& properties,
                 const std::optional<CollectorSpecs>& collectorSpecs, const ReportCallback& callback);

    std::unique_ptr<diagnostics::DiagnosticsReportComposer> m_composer;
    QFuture<void> m_current;
};

// The archive size limit of a report.
inline constexpr std::uint64_t kReportSizeLimit = 104857600;

// The composer over the crash handler's sender and the zip archiver, staging under
// `reportFolder`, with the service's log collector registered as "logs".
std::unique_ptr<DiagnosticsReportComposerAdapter> makeDiagnosticsReportComposer(Utils::CrashHandler& handler,
                                                                                const std::filesystem::path& reportFolder,
                                                                                const std::filesystem::path& logsFolder);

} // namespace Common::DiagnosticsSupport

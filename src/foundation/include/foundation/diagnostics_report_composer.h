#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Turns a request for a diagnostics report into one zip archive under a byte limit and hands it
// to a sender. Collectors name the files of a report and how important each one is; while the
// archive is too large, the least important half of each collector's files is dropped.
namespace diagnostics {

using CollectorId = std::uint64_t;

class DiagnosticsFileCollector {
public:
    struct Item {
        std::filesystem::path path;  // an existing file
        std::int32_t importance = 0; // higher is more important
    };

    virtual ~DiagnosticsFileCollector() = default;
    // Gets ready for collection and calls `onReady` once, from any thread, at once or later.
    virtual void prepareCollection(std::function<void()> onReady) { onReady(); }
    virtual std::vector<Item> collectFiles() = 0;
    // Called after every composition that reached the staging step.
    virtual void finishCollection() {}
};

class DiagnosticsArchiver {
public:
    virtual ~DiagnosticsArchiver() = default;
    // Writes an archive of everything under `directory`; true on success.
    virtual bool archiveReportDir(const std::filesystem::path& directory, const std::filesystem::path& archive) = 0;
};

class DiagnosticsReportSender {
public:
    virtual ~DiagnosticsReportSender() = default;
    // The archive is deleted as soon as this returns: take a copy or the content before returning.
    virtual bool sendReport(const char* tag, std::filesystem::path archive,
                            const std::map<std::string, std::string>& metadata) = 0;
};

namespace impl {
class DiagnosticsReportComposerImpl;
}

class DiagnosticsReportComposer {
public:
    // How long a composition waits for the collectors to get ready before it goes on without them.
    static constexpr std::chrono::milliseconds kDefaultPreparationTimeout = std::chrono::seconds(60);

    // Archives fit when they are strictly smaller than `sizeLimit` bytes. Left-overs of an earlier
    // run under `workDirectory`/staging are wiped.
    DiagnosticsReportComposer(std::unique_ptr<DiagnosticsArchiver> archiver, std::unique_ptr<DiagnosticsReportSender> sender,
                              std::filesystem::path workDirectory, std::uint64_t sizeLimit,
                              std::chrono::milliseconds preparationTimeout = kDefaultPreparationTimeout);
    ~DiagnosticsReportComposer();
    DiagnosticsReportComposer(DiagnosticsReportComposer&&) noexcept;
    DiagnosticsReportComposer& operator=(DiagnosticsReportComposer&&) noexcept;

    // Empty when the tag is taken or is not a plain file name; the collector is then destroyed.
    std::optional<CollectorId> addFileCollector(const std::string& tag, std::unique_ptr<DiagnosticsFileCollector> collector);
    // An unknown id is ignored.
    void removeFileCollector(CollectorId id);
    // Blocks until done. True when an archive within the limit was produced. `additional`
    // collectors (keyed by tag) take part in this report only.
    bool composeReport(const std::string& tag, const std::map<std::string, std::string>& metadata,
                       std::map<std::string, std::unique_ptr<DiagnosticsFileCollector>> additional);
    // Both the staging and the ready folder could be prepared.
    bool isValid() const;

private:
    std::unique_ptr<impl::DiagnosticsReportComposerImpl> m_impl;
};

} // namespace diagnostics

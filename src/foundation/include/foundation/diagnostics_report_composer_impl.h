#pragma once

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include "foundation/diagnostics_report_composer.h"

namespace diagnostics::impl {

struct pathIndex {};
struct importanceIndex {};
struct byTag {};
struct byId {};

struct PathHash {
    std::size_t operator()(const std::filesystem::path& path) const noexcept { return std::filesystem::hash_value(path); }
};

class DiagnosticsReportComposerImpl {
public:
    // A collected file: `path` is the staged copy.
    struct CollectedFileIndexItem {
        std::filesystem::path path;
        std::int32_t importance = 0;
    };

    // Unique by staged path; ordered by importance, equal importances in insertion order.
    using CollectedFiles = boost::multi_index_container<
        CollectedFileIndexItem,
        boost::multi_index::indexed_by<
            boost::multi_index::hashed_unique<
                boost::multi_index::tag<pathIndex>,
                boost::multi_index::member<CollectedFileIndexItem, std::filesystem::path, &CollectedFileIndexItem::path>,
                PathHash>,
            boost::multi_index::ordered_non_unique<
                boost::multi_index::tag<importanceIndex>,
                boost::multi_index::member<CollectedFileIndexItem, std::int32_t, &CollectedFileIndexItem::importance>>>>;
    // Collector tag to its staged files.
    using CollectedFilesMap = std::map<std::string, CollectedFiles>;
    using Metadata = std::map<std::string, std::string>;

    DiagnosticsReportComposerImpl(std::unique_ptr<DiagnosticsArchiver> archiver, std::unique_ptr<DiagnosticsReportSender> sender,
                                  std::filesystem::path workDirectory, std::uint64_t sizeLimit,
                                  std::chrono::milliseconds preparationTimeout);

    std::optional<CollectorId> addFileCollector(const std::string& tag, std::unique_ptr<DiagnosticsFileCollector> collector);
    void removeFileCollector(CollectorId id);
    bool composeReport(const std::string& tag, const Metadata& metadata,
                       std::map<std::string, std::unique_ptr<DiagnosticsFileCollector>> additional);
    bool isValid() const;

    // Steps of a composition.
    bool stageFiles(const std::filesystem::path& staged, CollectedFilesMap& collected);
    // Archives and halves each collector's files until the archive fits or nothing can go.
    bool skimToFit(const std::filesystem::path& staged, const std::filesystem::path& archiveName, CollectedFilesMap& collected);
    // (size determined, fits).
    std::pair<bool, bool> fitsConstraint(const std::filesystem::path& archive) const;
    // Removes the integer part of n * ratio (at least one) of the least important files of every
    // collector with n files, unless that would be all of them. True when a collector was reduced.
    bool reduceFiles(CollectedFilesMap& collected, double reductionRatio);
    // True when the sender took the archive.
    bool promoteStagedArchive(const std::string& tag, const std::filesystem::path& staged,
                              const std::filesystem::path& archiveName, const Metadata& metadata);

private:
    struct CollectorEntry {
        CollectorId id;
        std::string tag;
        std::unique_ptr<DiagnosticsFileCollector> collector;
    };
    using Registry = boost::multi_index_container<
        CollectorEntry,
        boost::multi_index::indexed_by<
            boost::multi_index::hashed_unique<boost::multi_index::tag<byTag>,
                                              boost::multi_index::member<CollectorEntry, std::string, &CollectorEntry::tag>>,
            boost::multi_index::hashed_unique<boost::multi_index::tag<byId>,
                                              boost::multi_index::member<CollectorEntry, CollectorId, &CollectorEntry::id>>>>;

    void prepareDirectories();
    bool archiveFiles(const std::filesystem::path& directory, const std::filesystem::path& archive);
    void removeStagingDirectory(const std::filesystem::path& staged);
    void notifyCollectionFinished();

    std::unique_ptr<DiagnosticsArchiver> m_archiver;
    std::unique_ptr<DiagnosticsReportSender> m_sender;
    std::filesystem::path m_workDirectory;
    std::uint64_t m_sizeLimit;
    Registry m_collectors;
    std::optional<std::filesystem::path> m_stagingDirectory;
    std::optional<std::filesystem::path> m_readyDirectory;
    std::chrono::milliseconds m_preparationTimeout;
};

} // namespace diagnostics::impl

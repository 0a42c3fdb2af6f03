#include "foundation/diagnostics_report_composer.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <future>
#include <system_error>

#include "foundation/assert.h"
#include "foundation/diagnostics_report_composer_impl.h"

namespace diagnostics {
namespace fs = std::filesystem;

namespace {

// Shared by every composer of the process; composers are driven from one thread at a time.
CollectorId lastCollectorId = 0;

boost::source_location at(const char* function, int line)
{
    return boost::source_location(__FILE__, static_cast<boost::uint_least32_t>(line), function, 0);
}

// Tags become folder names under the staging folder, which is removed recursively afterwards:
// only a plain file name may be used, never one that leads elsewhere.
bool isPlainName(const std::string& tag)
{
    if (tag.empty() || tag == "." || tag == ".." || tag.find('\0') != std::string::npos) {
        return false;
    }
    const fs::path path(tag);
    return !path.has_root_path() && path.filename() == path && path.has_filename();
}

// Counts the collectors still getting ready; the last one to finish opens the gate. Late
// callbacks (after the wait gave up) only touch this shared state.
struct PrepareBarrierState {
    explicit PrepareBarrierState(std::size_t count)
        : pending(count)
    {
    }
    std::atomic<std::size_t> pending;
    std::promise<void> ready;
};

} // namespace

namespace impl {

DiagnosticsReportComposerImpl::DiagnosticsReportComposerImpl(std::unique_ptr<DiagnosticsArchiver> archiver,
                                                             std::unique_ptr<DiagnosticsReportSender> sender,
                                                             fs::path workDirectory, std::uint64_t sizeLimit,
                                                             std::chrono::milliseconds preparationTimeout)
    : m_archiver(std::move(archiver))
    , m_sender(std::move(sender))
    , m_workDirectory(std::move(workDirectory))
    , m_sizeLimit(sizeLimit)
    , m_preparationTimeout(preparationTimeout)
{
    prepareDirectories();
}

void DiagnosticsReportComposerImpl::prepareDirectories()
{
    const auto staging = m_workDirectory / "staging";
    std::error_code ec;
    const auto status = fs::status(staging, ec);
    if (fs::status_known(status) && fs::exists(status)) {
        if (!fs::is_directory(status)) {
            spdlog::error("DiagnosticsReportComposerImpl: Path exists but is not a directory: {}", staging.string());
        }
        // Left-overs of an earlier run.
        fs::remove_all(staging, ec);
        if (ec) {
            spdlog::error("DiagnosticsReportComposerImpl: Failed to remove directory: {}; error message: {}", staging.string(),
                          ec.message());
        }
    }
    ec.clear();
    fs::create_directories(staging, ec);
    if (ec) {
        spdlog::error("DiagnosticsReportComposerImpl: Failed to create staging directory with path {}; error "
                      "message {}",
                      staging.string(), ec.message());
        return;
    }
    m_stagingDirectory = staging;

    const auto ready = m_workDirectory / "ready";
    fs::create_directories(ready, ec);
    if (ec) {
        spdlog::error("DiagnosticsReportComposerImpl: Failed to create a directory for ready reports with path "
                      "{}; error message {}",
                      ready.string(), ec.message());
        return;
    }
    m_readyDirectory = ready;
}

std::optional<CollectorId> DiagnosticsReportComposerImpl::addFileCollector(const std::string& tag,
                                                                           std::unique_ptr<DiagnosticsFileCollector> collector)
{
    auto& tags = m_collectors.get<byTag>();
    if (tags.count(tag) != 0) {
        std_utils::assertFailedWithMessage(std_utils::assertStackTraceEnabled, "0 == byTag.count(tag)",
                                           at("addFileCollector", __LINE__), std_utils::defaultAssertHandler,
                                           fmt::format("tag {} exists", tag));
        return std::nullopt;
    }
    if (!isPlainName(tag)) {
        spdlog::error("DiagnosticsReportComposerImpl: collector tag '{}' is not a plain file name", tag);
        return std::nullopt;
    }
    const CollectorId id = lastCollectorId + 1;
    lastCollectorId = id;
    const bool success = tags.emplace(CollectorEntry{id, tag, std::move(collector)}).second;
    if (!success) {
        std_utils::assertFailedWithMessage(std_utils::assertStackTraceEnabled, "success", at("addFileCollector", __LINE__),
                                           std_utils::defaultAssertHandler, fmt::format("failed to emplace tag {}", tag));
        return std::nullopt;
    }
    return id;
}

void DiagnosticsReportComposerImpl::removeFileCollector(CollectorId id) { m_collectors.get<byId>().erase(id); }

bool DiagnosticsReportComposerImpl::isValid() const { return m_stagingDirectory.has_value() && m_readyDirectory.has_value(); }

bool DiagnosticsReportComposerImpl::composeReport(const std::string& tag, const Metadata& metadata,
                                                  std::map<std::string, std::unique_ptr<DiagnosticsFileCollector>> additional)
{
    std::vector<CollectorId> reportOnly;
    for (auto& [name, collector] : additional) {
        if (const auto id = addFileCollector(name, std::move(collector))) {
            reportOnly.push_back(*id);
        }
    }
    const auto removeReportOnly = [&] {
        for (const auto id : reportOnly) {
            removeFileCollector(id);
        }
    };

    std::error_code ec;
    const bool stagingExists = m_stagingDirectory && fs::exists(*m_stagingDirectory, ec);
    if (!stagingExists) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "stagingExists", at("composeReport", __LINE__),
                                std_utils::defaultAssertHandler, "staging path must exist");
        removeReportOnly();
        return false;
    }
    if (!isPlainName(tag)) {
        spdlog::error("DiagnosticsReportComposerImpl: report tag '{}' is not a plain file name", tag);
        removeReportOnly();
        return false;
    }

    const auto staged = *m_stagingDirectory / tag;
    CollectedFilesMap collected;
    if (!stageFiles(staged, collected)) {
        spdlog::info("DiagnosticsReportComposerImpl: failed to stage files or there is no files");
        notifyCollectionFinished();
        removeReportOnly();
        return false;
    }

    const fs::path archiveName = fmt::format("{}.zip", tag);
    const bool fits = skimToFit(staged, archiveName, collected);
    bool sent = false;
    if (fits) {
        sent = promoteStagedArchive(tag, staged, archiveName, metadata);
    } else {
        spdlog::error("DiagnosticsReportComposerImpl: staged archive {} failed to fit {}-byte constraint",
                      (staged / archiveName).string(), m_sizeLimit);
    }
    removeStagingDirectory(staged);
    notifyCollectionFinished();
    removeReportOnly();
    return sent;
}

bool DiagnosticsReportComposerImpl::stageFiles(const fs::path& staged, CollectedFilesMap& collected)
{
    const auto files = staged / "files";
    std::error_code ec;
    fs::create_directories(files, ec);
    if (ec) {
        spdlog::error("DiagnosticsReportComposerImpl: Failed to create a subdirectory {} under path {}; error "
                      "message: {}",
                      "files", staged.string(), ec.message());
        return false;
    }
    if (m_collectors.empty()) {
        return false;
    }

    auto barrier = std::make_shared<PrepareBarrierState>(m_collectors.size());
    auto allReady = barrier->ready.get_future();
    for (const auto& entry : m_collectors) {
        entry.collector->prepareCollection([barrier] {
            if (barrier->pending.fetch_sub(1) == 1) {
                barrier->ready.set_value();
            }
        });
    }
    if (allReady.wait_for(m_preparationTimeout) == std::future_status::timeout) {
        spdlog::error("DiagnosticsReportComposerImpl: prepareCollection did not complete within {} s; "
                      "proceeding with available collectors",
                      std::chrono::duration<double>(m_preparationTimeout).count());
    }

    bool stagedAny = false;
    for (const auto& entry : m_collectors) {
        const auto sub = files / entry.tag;
        ec.clear();
        fs::create_directories(sub, ec);
        if (ec) {
            spdlog::error("DiagnosticsReportComposerImpl: Failed to create a subdirectory {} under path {}; error "
                          "message: {}",
                          entry.tag, files.string(), ec.message());
            continue;
        }
        for (const auto& item : entry.collector->collectFiles()) {
            ec.clear();
            const auto status = fs::status(item.path, ec);
            if (status.type() == fs::file_type::none || status.type() == fs::file_type::not_found) {
                spdlog::error("DiagnosticsReportComposerImpl: Source file {} does not exist; error message: {}",
                              item.path.string(), ec.message());
                continue;
            }
            if (ec || !fs::is_regular_file(status)) {
                spdlog::error("DiagnosticsReportComposerImpl: Source file {} is not a regular file; error message: "
                              "{}",
                              item.path.string(), ec.message());
                continue;
            }
            const auto destination = sub / item.path.filename();
            fs::copy_file(item.path, destination, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                spdlog::error("DiagnosticsReportComposerImpl: Failed to copy {} to {}; error message: {}", item.path.string(),
                              destination.string(), ec.message());
                continue;
            }
            collected[entry.tag].insert(CollectedFileIndexItem{destination, item.importance});
            stagedAny = true;
        }
    }
    return stagedAny;
}

bool DiagnosticsReportComposerImpl::archiveFiles(const fs::path& directory, const fs::path& archive)
{
    if (!m_archiver->archiveReportDir(directory, archive)) {
        spdlog::error("DiagnosticsReportComposerImpl: Failed to archive files under {} to {}", directory.string(),
                      archive.string());
        return false;
    }
    return true;
}

bool DiagnosticsReportComposerImpl::skimToFit(const fs::path& staged, const fs::path& archiveName, CollectedFilesMap& collected)
{
    const auto archive = staged / archiveName;
    while (true) {
        if (!archiveFiles(staged / "files", archive)) {
            return false;
        }
        const auto [determined, fits] = fitsConstraint(archive);
        if (determined && fits) {
            return true;
        }
        const bool reduced = reduceFiles(collected, 0.5);
        std::error_code ec;
        fs::remove(archive, ec);
        if (ec) {
            spdlog::critical("DiagnosticsReportComposerImpl: Failed to remove the staged archive {} while skimming, "
                             "returning with error; error message: {}",
                             archive.string(), ec.message());
            return false;
        }
        if (!determined || !reduced) {
            spdlog::info("DiagnosticsReportComposerImpl: the archive cannot be reduced to fit the size limit");
            return false;
        }
    }
}

std::pair<bool, bool> DiagnosticsReportComposerImpl::fitsConstraint(const fs::path& archive) const
{
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) {
        std_utils::assertFailedWithMessage(
            std_utils::assertStackTraceEnabled, "archiveIsRegular", at("fitsConstraint", __LINE__),
            std_utils::defaultAssertHandler,
            fmt::format("DiagnosticsReportComposerImpl: cannot check whether irregular on non-existent "
                        "file {} fits constraints",
                        archive.string()));
        return {false, false};
    }
    const auto size = fs::file_size(archive, ec);
    if (ec) {
        spdlog::error("DiagnosticsReportComposerImpl: failed to get file size for {}; error message: {}", archive.string(),
                      ec.message());
        return {false, false};
    }
    spdlog::info("DiagnosticsReportComposerImpl: archive size is {} while constraint is {}", size, m_sizeLimit);
    return {true, size < m_sizeLimit};
}

bool DiagnosticsReportComposerImpl::reduceFiles(CollectedFilesMap& collected, double reductionRatio)
{
    if (!(0. <= reductionRatio && reductionRatio <= 1.)) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "0. <= reductionRatio && reductionRatio <= 1.",
                                at("reduceFiles", __LINE__), std_utils::defaultAssertHandler,
                                "reduction ratio must be within [0.0,1.0] range");
        return false;
    }
    bool anyReduced = false;
    for (auto& [tag, files] : collected) {
        const std::size_t count = files.size();
        const std::size_t toRemove =
            std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(count) * reductionRatio));
        // A collector is never emptied.
        if (count == 0 || toRemove >= count) {
            continue;
        }
        auto& byImportance = files.get<importanceIndex>();
        const auto last = std::next(byImportance.begin(), static_cast<std::ptrdiff_t>(toRemove));
        bool allRemoved = true;
        for (auto it = byImportance.begin(); it != last; ++it) {
            std::error_code ec;
            fs::remove(it->path, ec);
            if (ec) {
                allRemoved = false;
                spdlog::error("DiagnosticsReportComposerImpl: Failed to remove {} as part of reduction; error "
                              "message: {}",
                              it->path.string(), ec.message());
            }
        }
        byImportance.erase(byImportance.begin(), last);
        anyReduced = anyReduced || allRemoved;
    }
    spdlog::info("DiagnosticsReportComposerImpl: round of reduction successful : {} ", anyReduced);
    return anyReduced;
}

bool DiagnosticsReportComposerImpl::promoteStagedArchive(const std::string& tag, const fs::path& staged,
                                                         const fs::path& archiveName, const Metadata& metadata)
{
    std::error_code ec;
    const bool readyExists = m_readyDirectory && fs::exists(*m_readyDirectory, ec);
    if (!readyExists) {
        std_utils::assertFailedWithMessage(
            std_utils::assertStackTraceEnabled, "readyExists", at("promoteStagedArchive", __LINE__),
            std_utils::defaultAssertHandler,
            fmt::format("ready path {} must exist", m_readyDirectory ? m_readyDirectory->string() : std::string()));
        return false;
    }
    const auto source = staged / archiveName;
    const auto destination = *m_readyDirectory / archiveName;
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        spdlog::error("DiagnosticsReportComposerImpl: Failed to copy staged archive from {} to {}; error "
                      "message: {}",
                      source.string(), destination.string(), ec.message());
        return false;
    }
    const bool sent = m_sender->sendReport(tag.c_str(), destination, metadata);
    if (sent) {
        spdlog::info("DiagnosticsReportComposerImpl: reportable archive {} has been submitted for transmission",
                     destination.string());
    } else {
        spdlog::error("DiagnosticsReportComposerImpl: the sender refused reportable archive {}", destination.string());
    }
    fs::remove(destination, ec);
    if (ec) {
        spdlog::error("DiagnosticsReportComposerImpl: Failed to clean up reportable archive {}; error message: "
                      "{}",
                      destination.string(), ec.message());
    }
    return sent;
}

void DiagnosticsReportComposerImpl::removeStagingDirectory(const fs::path& staged)
{
    std::error_code ec;
    fs::remove_all(staged, ec);
    if (ec) {
        spdlog::critical("DiagnosticsReportComposerImpl: Failed to remove staging directory: {}; error message: {}",
                         staged.string(), ec.message());
    }
}

void DiagnosticsReportComposerImpl::notifyCollectionFinished()
{
    for (const auto& entry : m_collectors) {
        entry.collector->finishCollection();
    }
}

} // namespace impl

DiagnosticsReportComposer::DiagnosticsReportComposer(std::unique_ptr<DiagnosticsArchiver> archiver,
                                                     std::unique_ptr<DiagnosticsReportSender> sender, fs::path workDirectory,
                                                     std::uint64_t sizeLimit, std::chrono::milliseconds preparationTimeout)
    : m_impl(std::make_unique<impl::DiagnosticsReportComposerImpl>(std::move(archiver), std::move(sender),
                                                                   std::move(workDirectory), sizeLimit, preparationTimeout))
{
}

DiagnosticsReportComposer::~DiagnosticsReportComposer() = default;
DiagnosticsReportComposer::DiagnosticsReportComposer(DiagnosticsReportComposer&&) noexcept = default;
DiagnosticsReportComposer& DiagnosticsReportComposer::operator=(DiagnosticsReportComposer&&) noexcept = default;

namespace {

bool checkImpl(const void* impl, const char* function)
{
    if (impl == nullptr) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "m_impl", at(function, __LINE__),
                                std_utils::defaultAssertHandler, "m_impl is null");
        return false;
    }
    return true;
}

} // namespace

std::optional<CollectorId> DiagnosticsReportComposer::addFileCollector(const std::string& tag,
                                                                       std::unique_ptr<DiagnosticsFileCollector> collector)
{
    if (!checkImpl(m_impl.get(), "addFileCollector")) {
        return std::nullopt;
    }
    return m_impl->addFileCollector(tag, std::move(collector));
}

void DiagnosticsReportComposer::removeFileCollector(CollectorId id)
{
    if (!checkImpl(m_impl.get(), "removeFileCollector")) {
        return;
    }
    m_impl->removeFileCollector(id);
}

bool DiagnosticsReportComposer::composeReport(const std::string& tag, const std::map<std::string, std::string>& metadata,
                                              std::map<std::string, std::unique_ptr<DiagnosticsFileCollector>> additional)
{
    if (!checkImpl(m_impl.get(), "composeReport")) {
        return false;
    }
    return m_impl->composeReport(tag, metadata, std::move(additional));
}

bool DiagnosticsReportComposer::isValid() const
{
    if (!checkImpl(m_impl.get(), "isValid")) {
        return false;
    }
    return m_impl->isValid();
}

} // namespace diagnostics

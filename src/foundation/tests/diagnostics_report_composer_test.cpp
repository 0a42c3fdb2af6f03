#include "foundation/diagnostics_report_composer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QTemporaryDir>
#include <atomic>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "test_support/default_log_capture.h"
#include "foundation/diagnostics_report_composer_impl.h"

namespace {

namespace fs = std::filesystem;
using diagnostics::DiagnosticsFileCollector;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes that do not compress, so archive sizes follow file sizes.
void writeNoise(const fs::path& path, std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator());
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// Archives a folder with libzip, entries named by their path below the folder.
class ZipArchiver : public diagnostics::DiagnosticsArchiver {
public:
    explicit ZipArchiver(bool fail = false)
        : m_fail(fail)
    {
    }

    bool archiveReportDir(const fs::path& directory, const fs::path& archive) override
    {
        ++calls;
        if (m_fail) {
            return false;
        }
        int error = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (zip == nullptr) {
            return false;
        }
        for (const auto& entry : fs::recursive_directory_iterator(directory)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            zip_source_t* source = zip_source_file(zip, entry.path().c_str(), 0, -1);
            const auto name = entry.path().lexically_relative(directory).generic_string();
            const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                zip_source_free(source);
                zip_discard(zip);
                return false;
            }
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        return zip_close(zip) == 0;
    }

    int calls = 0;

private:
    bool m_fail;
};

// Entry name to content of a zip archive.
std::map<std::string, std::string> readZip(const fs::path& archive)
{
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr) {
        ADD_FAILURE() << "cannot open " << archive << " error " << error;
        return entries;
    }
    const auto count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(file, content.data(), stat.size), static_cast<zip_int64_t>(stat.size));
        zip_fclose(file);
        entries.emplace(stat.name, std::move(content));
    }
    zip_close(zip);
    return entries;
}

struct SentReport {
    std::string tag;
    std::map<std::string, std::string> metadata;
    fs::path archivePath;
    std::map<std::string, std::string> entries;
    std::uintmax_t size = 0;
};

// Reads the archive while it exists, as a real sender must.
class RecordingSender : public diagnostics::DiagnosticsReportSender {
public:
    // A refusing sender stands for one whose store failed, such as on a full disk.
    explicit RecordingSender(std::vector<SentReport>& sent, bool refuse = false)
        : m_sent(sent)
        , m_refuse(refuse)
    {
    }

    bool sendReport(const char* tag, fs::path archive, const std::map<std::string, std::string>& metadata) override
    {
        m_sent.push_back(SentReport{tag, metadata, archive, readZip(archive), fs::file_size(archive)});
        return !m_refuse;
    }

private:
    std::vector<SentReport>& m_sent;
    bool m_refuse;
};

// Lists fixed items and keeps a journal of the calls it gets.
class ListCollector : public DiagnosticsFileCollector {
public:
    struct Journal {
        int prepared = 0;
        int collected = 0;
        int finished = 0;
    };

    ListCollector(std::vector<Item> items, std::shared_ptr<Journal> journal)
        : m_items(std::move(items))
        , m_journal(std::move(journal))
    {
    }

    void prepareCollection(std::function<void()> onReady) override
    {
        ++m_journal->prepared;
        DiagnosticsFileCollector::prepareCollection(std::move(onReady));
    }
    std::vector<Item> collectFiles() override
    {
        ++m_journal->collected;
        return m_items;
    }
    void finishCollection() override { ++m_journal->finished; }

private:
    std::vector<Item> m_items;
    std::shared_ptr<Journal> m_journal;
};

class DiagnosticsReportComposerTest : public ::testing::Test {
protected:
    fs::path work() const { return m_root / "work"; }
    fs::path source(const std::string& name) const { return m_root / "source" / name; }

    fs::path makeFile(const std::string& name, const std::string& content)
    {
        fs::create_directories(m_root / "source");
        std::ofstream(source(name), std::ios::binary) << content;
        return source(name);
    }
    fs::path makeNoise(const std::string& name, std::size_t size)
    {
        fs::create_directories(m_root / "source");
        writeNoise(source(name), size, static_cast<unsigned>(std::hash<std::string>()(name)));
        return source(name);
    }

    std::unique_ptr<diagnostics::DiagnosticsReportComposer>
    makeComposer(std::uint64_t limit, bool archiverFails = false,
                 std::chrono::milliseconds timeout = diagnostics::DiagnosticsReportComposer::kDefaultPreparationTimeout)
    {
        return std::make_unique<diagnostics::DiagnosticsReportComposer>(
            std::make_unique<ZipArchiver>(archiverFails), std::make_unique<RecordingSender>(m_sent), work(), limit, timeout);
    }

    std::unique_ptr<ListCollector>
    collector(std::vector<DiagnosticsFileCollector::Item> items,
              std::shared_ptr<ListCollector::Journal> journal = std::make_shared<ListCollector::Journal>())
    {
        return std::make_unique<ListCollector>(std::move(items), std::move(journal));
    }

    static bool isEmptyFolder(const fs::path& path) { return fs::is_directory(path) && fs::is_empty(path); }

    static bool contains(const std::vector<std::string>& texts, const std::string& part)
    {
        for (const auto& text : texts) {
            if (text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    QTemporaryDir m_tempDir;
    const fs::path m_root{m_tempDir.path().toStdString()};
    std::vector<SentReport> m_sent;
    DefaultLogCapture m_log;
};

TEST_F(DiagnosticsReportComposerTest, ConstructionWipesStagingAndKeepsReady)
{
    fs::create_directories(work() / "staging" / "old" / "files");
    std::ofstream(work() / "staging" / "old" / "files" / "stale.log") << "stale";
    fs::create_directories(work() / "ready");
    std::ofstream(work() / "ready" / "kept.zip") << "kept";

    auto composer = makeComposer(1 << 20);
    EXPECT_TRUE(composer->isValid());
    EXPECT_TRUE(isEmptyFolder(work() / "staging"));
    EXPECT_EQ(readFile(work() / "ready" / "kept.zip"), "kept");
}

TEST_F(DiagnosticsReportComposerTest, StagingPathThatIsAFileIsReplaced)
{
    fs::create_directories(work());
    std::ofstream(work() / "staging") << "not a folder";
    auto composer = makeComposer(1 << 20);
    EXPECT_TRUE(composer->isValid());
    EXPECT_TRUE(fs::is_directory(work() / "staging"));
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::err),
                         "DiagnosticsReportComposerImpl: Path exists but is not a directory: " + (work() / "staging").string()));
}

TEST_F(DiagnosticsReportComposerTest, UncreatableWorkFolderMakesAnInvalidComposer)
{
    // A regular file where the work folder's parent should be.
    std::ofstream(m_root / "blocker") << "x";
    diagnostics::DiagnosticsReportComposer composer(std::make_unique<ZipArchiver>(), std::make_unique<RecordingSender>(m_sent),
                                                    m_root / "blocker" / "work", 1 << 20);
    EXPECT_FALSE(composer.isValid());
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::err), "Failed to create staging directory"));

    ASSERT_TRUE(composer.addFileCollector("logs", collector({{makeFile("a.log", "a"), 1}})));
    EXPECT_FALSE(composer.composeReport("report", {}, {}));
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::critical), "\"staging path must exist\" (stagingExists)"));
    EXPECT_TRUE(m_sent.empty());
}

TEST_F(DiagnosticsReportComposerTest, FittingReportIsSentWithAllFilesAndCleanedUp)
{
    auto composer = makeComposer(1 << 20);
    auto logsJournal = std::make_shared<ListCollector::Journal>();
    auto extraJournal = std::make_shared<ListCollector::Journal>();
    ASSERT_TRUE(composer->addFileCollector(
        "logs",
        collector({{makeFile("service.log", "service log"), 2}, {makeFile("service.1.log", "older log"), 1}}, logsJournal)));

    std::map<std::string, std::unique_ptr<DiagnosticsFileCollector>> additional;
    additional.emplace("dumps", collector({{makeFile("crash.dmp", "dump"), 5}}, extraJournal));
    const std::map<std::string, std::string> metadata{{"reason", "user request"}, {"build", "7"}};

    ASSERT_TRUE(composer->composeReport("report-1", metadata, std::move(additional)));

    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].tag, "report-1");
    EXPECT_EQ(m_sent[0].metadata, metadata);
    EXPECT_EQ(m_sent[0].archivePath, work() / "ready" / "report-1.zip");
    EXPECT_EQ(m_sent[0].entries,
              (std::map<std::string, std::string>{
                  {"dumps/crash.dmp", "dump"},
                  {"logs/service.1.log", "older log"},
                  {"logs/service.log", "service log"},
              }));

    EXPECT_TRUE(isEmptyFolder(work() / "staging"));
    EXPECT_TRUE(isEmptyFolder(work() / "ready"));
    EXPECT_EQ(logsJournal->prepared, 1);
    EXPECT_EQ(logsJournal->collected, 1);
    EXPECT_EQ(logsJournal->finished, 1);
    EXPECT_EQ(extraJournal->finished, 1);
    // The report's own collector is gone: its tag is free again.
    EXPECT_TRUE(composer->addFileCollector("dumps", collector({})).has_value());
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::info),
                         "DiagnosticsReportComposerImpl: reportable archive " + (work() / "ready" / "report-1.zip").string() +
                             " has been submitted for transmission"));
}

TEST_F(DiagnosticsReportComposerTest, ReportTheSenderRefusesIsAFailure)
{
    diagnostics::DiagnosticsReportComposer composer(std::make_unique<ZipArchiver>(),
                                                    std::make_unique<RecordingSender>(m_sent, true), work(), 1 << 20);
    ASSERT_TRUE(composer.addFileCollector("logs", collector({{makeFile("a.log", "a"), 1}})));
    EXPECT_FALSE(composer.composeReport("refused", {}, {}));
    EXPECT_EQ(m_sent.size(), 1u);
    EXPECT_TRUE(isEmptyFolder(work() / "ready"));
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::err), "the sender refused reportable archive"));
}

TEST_F(DiagnosticsReportComposerTest, OversizedReportDropsTheLeastImportantHalf)
{
    // Stored entries: four files of 10000 bytes make an archive of about 40 KB.
    auto composer = makeComposer(25000);
    ASSERT_TRUE(composer->addFileCollector("logs",
                                           collector({
                                               {makeNoise("a.log", 10000), 4},
                                               {makeNoise("b.log", 10000), 1},
                                               {makeNoise("c.log", 10000), 3},
                                               {makeNoise("d.log", 10000), 2},
                                           })));
    ASSERT_TRUE(composer->composeReport("big", {}, {}));
    ASSERT_EQ(m_sent.size(), 1u);
    std::set<std::string> names;
    for (const auto& [name, content] : m_sent[0].entries) {
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"logs/a.log", "logs/c.log"}));
    EXPECT_LT(m_sent[0].size, 25000u);
    EXPECT_EQ(m_sent[0].entries.at("logs/a.log"), readFile(source("a.log")));
}

TEST_F(DiagnosticsReportComposerTest, ReportThatCannotFitIsNotSent)
{
    auto composer = makeComposer(5000);
    ASSERT_TRUE(composer->addFileCollector("logs", collector({{makeNoise("huge.log", 20000), 1}})));
    EXPECT_FALSE(composer->composeReport("huge", {}, {}));
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(isEmptyFolder(work() / "staging"));
    EXPECT_TRUE(isEmptyFolder(work() / "ready"));
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::info),
                         "DiagnosticsReportComposerImpl: the archive cannot be reduced to fit the size "
                         "limit"));
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::err), "failed to fit 5000-byte constraint"));
}

TEST_F(DiagnosticsReportComposerTest, ArchiverFailureEndsTheReport)
{
    auto composer = makeComposer(1 << 20, /*archiverFails=*/true);
    auto journal = std::make_shared<ListCollector::Journal>();
    ASSERT_TRUE(composer->addFileCollector("logs", collector({{makeFile("a.log", "a"), 1}}, journal)));
    EXPECT_FALSE(composer->composeReport("broken", {}, {}));
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(isEmptyFolder(work() / "staging"));
    EXPECT_EQ(journal->finished, 1);
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::err), "Failed to archive files under"));
}

TEST_F(DiagnosticsReportComposerTest, NothingToStageGivesNoReport)
{
    auto composer = makeComposer(1 << 20);
    EXPECT_FALSE(composer->composeReport("empty", {}, {}));

    auto journal = std::make_shared<ListCollector::Journal>();
    ASSERT_TRUE(composer->addFileCollector("logs", collector({}, journal)));
    EXPECT_FALSE(composer->composeReport("empty", {}, {}));
    EXPECT_EQ(journal->finished, 1);
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(
        contains(m_log.texts(spdlog::level::info), "DiagnosticsReportComposerImpl: failed to stage files or there is no files"));
}

TEST_F(DiagnosticsReportComposerTest, MissingAndIrregularSourcesAreSkipped)
{
    auto composer = makeComposer(1 << 20);
    fs::create_directories(source("folder"));
    ASSERT_TRUE(composer->addFileCollector("logs",
                                           collector({
                                               {source("absent.log"), 1},
                                               {source("folder"), 1},
                                               {makeFile("present.log", "here"), 1},
                                           })));
    ASSERT_TRUE(composer->composeReport("partial", {}, {}));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].entries, (std::map<std::string, std::string>{{"logs/present.log", "here"}}));
    const auto errors = m_log.texts(spdlog::level::err);
    EXPECT_TRUE(contains(errors, "Source file " + source("absent.log").string() + " does not exist"));
    EXPECT_TRUE(contains(errors, "Source file " + source("folder").string() + " is not a regular file"));
}

TEST_F(DiagnosticsReportComposerTest, SameFileNameTwiceIsStagedOnce)
{
    auto composer = makeComposer(1 << 20);
    fs::create_directories(source("one"));
    fs::create_directories(source("two"));
    std::ofstream(source("one/app.log")) << "first";
    std::ofstream(source("two/app.log")) << "second";
    ASSERT_TRUE(composer->addFileCollector("logs", collector({{source("one/app.log"), 1}, {source("two/app.log"), 2}})));
    ASSERT_TRUE(composer->composeReport("dup", {}, {}));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].entries, (std::map<std::string, std::string>{{"logs/app.log", "second"}}));
}

TEST_F(DiagnosticsReportComposerTest, TagRegisteredTwiceIsRefused)
{
    auto composer = makeComposer(1 << 20);
    const auto first = composer->addFileCollector("logs", collector({}));
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(composer->addFileCollector("logs", collector({})).has_value());
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::critical), "Assertion failed \"tag logs exists\" (0 == byTag.count(tag))"));

    const auto second = composer->addFileCollector("other", collector({}));
    ASSERT_TRUE(second.has_value());
    EXPECT_GT(*second, *first);
}

TEST_F(DiagnosticsReportComposerTest, AdditionalCollectorWithATakenTagIsDropped)
{
    auto composer = makeComposer(1 << 20);
    ASSERT_TRUE(composer->addFileCollector("logs", collector({{makeFile("kept.log", "kept"), 1}})));
    std::map<std::string, std::unique_ptr<DiagnosticsFileCollector>> additional;
    additional.emplace("logs", collector({{makeFile("dropped.log", "dropped"), 1}}));
    ASSERT_TRUE(composer->composeReport("clash", {}, std::move(additional)));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].entries, (std::map<std::string, std::string>{{"logs/kept.log", "kept"}}));
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::critical), "\"tag logs exists\""));
}

TEST_F(DiagnosticsReportComposerTest, RemovedCollectorNoLongerTakesPart)
{
    auto composer = makeComposer(1 << 20);
    const auto id = composer->addFileCollector("logs", collector({{makeFile("a.log", "a"), 1}}));
    ASSERT_TRUE(id.has_value());
    composer->removeFileCollector(*id);
    const auto before = m_log.entries().size();
    composer->removeFileCollector(*id + 1000);
    EXPECT_EQ(m_log.entries().size(), before) << "an unknown id is ignored silently";
    EXPECT_FALSE(composer->composeReport("none", {}, {}));
}

TEST_F(DiagnosticsReportComposerTest, TagsThatLeadOutOfTheStagingFolderAreRefused)
{
    auto composer = makeComposer(1 << 20);
    // Something a report tag of ".." would remove along with the staging folder.
    std::ofstream(work() / "precious") << "keep me";
    for (const std::string tag : {"..", ".", "", "a/b", "/abs"}) {
        EXPECT_FALSE(composer->addFileCollector(tag, collector({})).has_value()) << tag;
    }
    ASSERT_TRUE(composer->addFileCollector("logs", collector({{makeFile("a.log", "a"), 1}})));
    for (const std::string tag : {"..", "../..", "x/../.."}) {
        EXPECT_FALSE(composer->composeReport(tag, {}, {})) << tag;
    }
    EXPECT_EQ(readFile(work() / "precious"), "keep me");
    EXPECT_TRUE(fs::is_directory(work() / "ready"));
    EXPECT_TRUE(m_sent.empty());
}

TEST_F(DiagnosticsReportComposerTest, LatePreparationIsAwaited)
{
    class SlowCollector : public DiagnosticsFileCollector {
    public:
        explicit SlowCollector(fs::path file)
            : m_file(std::move(file))
        {
        }
        ~SlowCollector() override
        {
            if (m_thread.joinable()) {
                m_thread.join();
            }
        }
        void prepareCollection(std::function<void()> onReady) override
        {
            m_thread = std::thread([this, onReady = std::move(onReady)] {
                m_ready = true;
                onReady();
            });
        }
        std::vector<Item> collectFiles() override
        {
            EXPECT_TRUE(m_ready.load()) << "collected before the collector was ready";
            return {{m_file, 1}};
        }

    private:
        fs::path m_file;
        std::atomic<bool> m_ready{false};
        std::thread m_thread;
    };

    auto composer = makeComposer(1 << 20);
    ASSERT_TRUE(composer->addFileCollector("slow", std::make_unique<SlowCollector>(makeFile("slow.log", "slow"))));
    ASSERT_TRUE(composer->composeReport("late", {}, {}));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].entries, (std::map<std::string, std::string>{{"slow/slow.log", "slow"}}));
}

TEST_F(DiagnosticsReportComposerTest, SilentCollectorDelaysButStillContributes)
{
    class SilentCollector : public DiagnosticsFileCollector {
    public:
        explicit SilentCollector(fs::path file)
            : m_file(std::move(file))
        {
        }
        void prepareCollection(std::function<void()> onReady) override
        {
            m_kept = std::move(onReady); // never called during the report
        }
        std::vector<Item> collectFiles() override { return {{m_file, 1}}; }
        std::function<void()> m_kept;

    private:
        fs::path m_file;
    };

    auto composer = makeComposer(1 << 20, false, std::chrono::milliseconds(50));
    auto silent = std::make_unique<SilentCollector>(makeFile("quiet.log", "quiet"));
    auto* silentRaw = silent.get();
    ASSERT_TRUE(composer->addFileCollector("quiet", std::move(silent)));
    ASSERT_TRUE(composer->addFileCollector("logs", collector({{makeFile("a.log", "a"), 1}})));
    ASSERT_TRUE(composer->composeReport("timeout", {}, {}));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].entries, (std::map<std::string, std::string>{{"logs/a.log", "a"}, {"quiet/quiet.log", "quiet"}}));
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::err),
                         "DiagnosticsReportComposerImpl: prepareCollection did not complete within "
                         "0.05 s; proceeding with available collectors"));
    // A callback that comes after the wait gave up touches nothing but its own state.
    silentRaw->m_kept();
}

TEST_F(DiagnosticsReportComposerTest, MovedFromComposerReportsAMissingImplementation)
{
    auto composer = makeComposer(1 << 20);
    diagnostics::DiagnosticsReportComposer moved(std::move(*composer));
    EXPECT_TRUE(moved.isValid());

    EXPECT_FALSE(composer->isValid());
    EXPECT_FALSE(composer->addFileCollector("logs", collector({})).has_value());
    composer->removeFileCollector(1);
    EXPECT_FALSE(composer->composeReport("x", {}, {}));
    const auto critical = m_log.texts(spdlog::level::critical);
    ASSERT_EQ(critical.size(), 4u);
    for (const auto& text : critical) {
        EXPECT_NE(text.find("\"m_impl is null\" (m_impl)"), std::string::npos) << text;
    }
    EXPECT_NE(critical[0].find("in function 'isValid'"), std::string::npos) << critical[0];
}

class ComposerStepsTest : public DiagnosticsReportComposerTest {
protected:
    using Impl = diagnostics::impl::DiagnosticsReportComposerImpl;

    Impl makeImpl(std::uint64_t limit)
    {
        return Impl(std::make_unique<ZipArchiver>(), std::make_unique<RecordingSender>(m_sent), work(), limit,
                    std::chrono::seconds(60));
    }

    // One collector's staged files, named by importance order of insertion.
    Impl::CollectedFiles stage(const std::string& prefix, const std::vector<int>& importances)
    {
        fs::create_directories(m_root / "staged");
        Impl::CollectedFiles files;
        for (std::size_t i = 0; i < importances.size(); ++i) {
            const auto path = m_root / "staged" / (prefix + std::to_string(i));
            std::ofstream(path) << i;
            files.insert({path, importances[i]});
        }
        return files;
    }

    static std::vector<std::string> names(const Impl::CollectedFiles& files)
    {
        std::vector<std::string> result;
        for (const auto& item : files.get<diagnostics::impl::importanceIndex>()) {
            result.push_back(item.path.filename().string());
        }
        return result;
    }
};

TEST_F(ComposerStepsTest, HalvingRemovesTheIntegerPartAndNeverEmpties)
{
    auto impl = makeImpl(1 << 20);
    Impl::CollectedFilesMap collected;
    collected["one"] = stage("one", {1});
    collected["two"] = stage("two", {1, 2});
    collected["three"] = stage("three", {3, 1, 2});
    collected["four"] = stage("four", {4, 3, 2, 1});

    EXPECT_TRUE(impl.reduceFiles(collected, 0.5));
    EXPECT_EQ(names(collected["one"]), (std::vector<std::string>{"one0"}));
    EXPECT_EQ(names(collected["two"]), (std::vector<std::string>{"two1"}));
    EXPECT_EQ(names(collected["three"]), (std::vector<std::string>{"three2", "three0"}));
    EXPECT_EQ(names(collected["four"]), (std::vector<std::string>{"four1", "four0"}));
    // Removed from disk as well.
    EXPECT_FALSE(fs::exists(m_root / "staged" / "four3"));
    EXPECT_TRUE(fs::exists(m_root / "staged" / "four0"));
}

TEST_F(ComposerStepsTest, EqualImportancesGoInCollectionOrder)
{
    auto impl = makeImpl(1 << 20);
    Impl::CollectedFilesMap collected;
    collected["logs"] = stage("f", {5, 1, 5, 1});
    EXPECT_TRUE(impl.reduceFiles(collected, 0.5));
    EXPECT_EQ(names(collected["logs"]), (std::vector<std::string>{"f0", "f2"}));
    EXPECT_TRUE(impl.reduceFiles(collected, 0.5));
    EXPECT_EQ(names(collected["logs"]), (std::vector<std::string>{"f2"}));
    EXPECT_FALSE(impl.reduceFiles(collected, 0.5)) << "a single file is never reduced";
}

TEST_F(ComposerStepsTest, RatioBounds)
{
    auto impl = makeImpl(1 << 20);
    Impl::CollectedFilesMap collected;
    collected["one"] = stage("one", {1});
    collected["three"] = stage("three", {1, 2, 3});

    EXPECT_FALSE(impl.reduceFiles(collected, 1.0));
    EXPECT_EQ(collected["three"].size(), 3u);

    EXPECT_TRUE(impl.reduceFiles(collected, 0.0));
    EXPECT_EQ(collected["three"].size(), 2u);
    EXPECT_EQ(collected["one"].size(), 1u);

    EXPECT_FALSE(impl.reduceFiles(collected, 1.5));
    EXPECT_EQ(collected["three"].size(), 2u);
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::critical),
                         "\"reduction ratio must be within [0.0,1.0] range\" (0. <= reductionRatio "
                         "&& reductionRatio <= 1.)"));
}

TEST_F(ComposerStepsTest, ArchiveExactlyAtTheLimitDoesNotFit)
{
    const auto archive = m_root / "sized.zip";
    writeNoise(archive, 1000, 1);
    EXPECT_EQ(makeImpl(1000).fitsConstraint(archive), (std::pair<bool, bool>{true, false}));
    EXPECT_EQ(makeImpl(1001).fitsConstraint(archive), (std::pair<bool, bool>{true, true}));
}

TEST_F(ComposerStepsTest, MissingArchiveCannotBeMeasured)
{
    EXPECT_EQ(makeImpl(1000).fitsConstraint(m_root / "absent.zip"), (std::pair<bool, bool>{false, false}));
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::critical), "(archiveIsRegular)"));
}

TEST_F(ComposerStepsTest, PromotionWithoutReadyFolderIsReported)
{
    auto impl = makeImpl(1 << 20);
    fs::remove_all(work() / "ready");
    const auto staged = work() / "staging" / "r";
    fs::create_directories(staged);
    std::ofstream(staged / "r.zip") << "zip";
    impl.promoteStagedArchive("r", staged, "r.zip", {});
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(contains(m_log.texts(spdlog::level::critical),
                         "\"ready path " + (work() / "ready").string() + " must exist\" (readyExists)"));
}

} // namespace

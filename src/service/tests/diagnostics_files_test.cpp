#include <zip.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "diagnostics/diagnostics_support.h"
#include "message_capture.h"

namespace {

namespace fs = std::filesystem;
using namespace Common::DiagnosticsSupport;

class DiagnosticsFilesTest : public ::testing::Test {
protected:
    DiagnosticsFilesTest()
        : m_root(fs::temp_directory_path() /
                 ("diagnostics-files-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    ~DiagnosticsFilesTest() override { fs::remove_all(m_root); }

    fs::path write(const fs::path& relative, const std::string& content = "x")
    {
        const fs::path path = m_root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::vector<std::pair<std::string, std::int32_t>> named(const std::vector<Item>& items)
    {
        std::vector<std::pair<std::string, std::int32_t>> result;
        for (const Item& item : items) {
            result.emplace_back(item.path.filename().string(), item.importance);
        }
        return result;
    }

    fs::path m_root;
};

TEST_F(DiagnosticsFilesTest, LogCollectorPutsTheCurrentLogFirstAndTheOldestCopyLowest)
{
    for (const char* name : {"log.txt", "log.1.txt", "log.2.txt", "log.3.txt", "notes.txt", "Log.txt", "log1.txt", "log.txt.1"}) {
        write(fs::path("logs") / name);
    }
    fs::create_directories(m_root / "logs" / "log.4.txt");
    // A link may name a file anywhere on the machine.
    fs::create_symlink(write("elsewhere/secret.txt"), m_root / "logs" / "log.5.txt");

    LogFileCollector collector(m_root / "logs");
    const std::vector<std::pair<std::string, std::int32_t>> expected{
        {"log.txt", INT32_MAX}, {"log.3.txt", 0}, {"log.2.txt", 1}, {"log.1.txt", 2}};
    EXPECT_EQ(named(collector.collectFiles()), expected);
    EXPECT_EQ(collector.collectFiles().front().path, m_root / "logs" / "log.txt");
}

TEST_F(DiagnosticsFilesTest, LogCollectorOfAMissingFolderLogsAndFindsNothing)
{
    MessageCapture messages;
    LogFileCollector collector(m_root / "absent");
    EXPECT_TRUE(collector.collectFiles().empty());
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("LogFileCollector: Directory does not exist or is not a directory: ")));
}

TEST_F(DiagnosticsFilesTest, FactoryCollectorKeepsTheFiveGreatestNumbersInsideTheFolder)
{
    for (const char* name :
         {"log_3_[a].txt", "log_12_[b].txt", "log_7_[c].txt", "log_1_[d].txt", "log_5_[e].txt", "log_9_[f].txt", "other.txt"}) {
        write(fs::path("components") / name);
    }
    fs::create_directories(m_root / "components" / "log_99_[dir].txt");
    fs::create_symlink(write("outside/log_50_[x].txt"), m_root / "components" / "log_60_[link].txt");

    std::error_code error = std::make_error_code(std::errc::io_error);
    MessageCapture messages;
    const auto collector = CollectorFactory::createCollector(
        SDK::RegexCollectorSpec{"orvane_sdk_logs", (m_root / "components").string(), R"(log_\d+_\[.*\]\.txt)"}, error);
    ASSERT_TRUE(collector);
    EXPECT_EQ(error, std::make_error_code(std::errc::io_error)) << "success leaves the code alone";
    const std::vector<std::pair<std::string, std::int32_t>> expected{
        {"log_3_[a].txt", 3}, {"log_5_[e].txt", 5}, {"log_7_[c].txt", 7}, {"log_9_[f].txt", 9}, {"log_12_[b].txt", 12}};
    EXPECT_EQ(named(collector->collectFiles()), expected);
    EXPECT_TRUE(messages.has(QtInfoMsg, QStringLiteral("RegexFileCollector: Collected 5 files (lastN=5) matching pattern")));
}

TEST_F(DiagnosticsFilesTest, WholeNamesMustMatch)
{
    write("plain/log.txt");
    RegexFileCollector collector(m_root / "plain", "log", 0, nullptr, nullptr);
    EXPECT_TRUE(collector.collectFiles().empty());
    RegexFileCollector whole(m_root / "plain", R"(log\.txt)", 0, nullptr, nullptr);
    EXPECT_EQ(whole.collectFiles().size(), 1u);
}

TEST(DiagnosticsImportance, FirstRunOfDigitsInTheName)
{
    const std::pair<const char*, std::int32_t> cases[] = {
        {"/x/log_007_[x].txt", 7},     {"/x/a12b34.txt", 12}, {"/x/none.txt", 0},
        {"/x/n2147483647", INT32_MAX}, {"/x/n2147483648", 0}, {"/x9/plain", 0},
    };
    for (const auto& [path, importance] : cases) {
        std::vector<Item> items{Item{path, -1}};
        assignImportanceFromFileNumber(items);
        EXPECT_EQ(items[0].importance, importance) << path;
    }
}

struct RefusedSpec {
    const char* name;
    CollectorSpec spec;
    bool setsError;
    const char* logged;
};

TEST(DiagnosticsFactory, RefusesWhatCannotBeBuilt)
{
    const RefusedSpec cases[] = {
        {"unknown", SDK::UnknownCollectorSpec{}, false, "CollectorFactory: Unable to create UnknownFileCollector"},
        {"unbalanced", SDK::RegexCollectorSpec{"n", "/tmp", "log("}, true,
         "CollectorFactory: Failed to create RegexFileCollector: "},
        {"too_long", SDK::RegexCollectorSpec{"n", "/tmp", std::string(RegexFileCollector::kMaxPatternLength + 1, 'a')}, true,
         "longer than 1024"},
    };
    for (const auto& [name, spec, setsError, logged] : cases) {
        MessageCapture messages;
        std::error_code error;
        EXPECT_FALSE(CollectorFactory::createCollector(spec, error)) << name;
        EXPECT_EQ(error, setsError ? std::make_error_code(std::errc::invalid_argument) : std::error_code()) << name;
        EXPECT_EQ(messages.all(QtCriticalMsg).size(), 1) << name;
        EXPECT_TRUE(messages.hasCritical(QString::fromLatin1(logged))) << name;
    }
}

// Entry name -> content, read back with libzip.
std::map<std::string, std::string> readZip(const fs::path& path)
{
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) {
        return entries;
    }
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat);
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        entries[stat.name] = content;
    }
    zip_close(archive);
    return entries;
}

TEST_F(DiagnosticsFilesTest, ArchiveHoldsEveryRegularFileUnderTheFolderName)
{
    write("report/files/logs/log.txt", "first line\n");
    write("report/files/orvane_sdk_logs/log_1_[a].txt", "component");
    fs::create_directories(m_root / "report" / "empty");
    ZipArchiver archiver;
    ASSERT_TRUE(archiver.archiveReportDir(m_root / "report", m_root / "out.zip"));
    const std::map<std::string, std::string> expected{{"report/files/logs/log.txt", "first line\n"},
                                                      {"report/files/orvane_sdk_logs/log_1_[a].txt", "component"}};
    EXPECT_EQ(readZip(m_root / "out.zip"), expected);

    // A root with a trailing separator gives entries without a top folder.
    ASSERT_TRUE(archiver.archiveReportDir(m_root / "report" / "files" / "", m_root / "bare.zip"));
    EXPECT_EQ(readZip(m_root / "bare.zip").count("logs/log.txt"), 1u);
}

TEST_F(DiagnosticsFilesTest, ArchiverRefusesWhatIsNoFolder)
{
    MessageCapture messages;
    ZipArchiver archiver;
    EXPECT_FALSE(archiver.archiveReportDir(m_root / "absent", m_root / "a.zip"));
    EXPECT_FALSE(archiver.archiveReportDir(write("file"), m_root / "b.zip"));
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("ZipArchiver: Root directory does not exist: ")));
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("ZipArchiver: Root path is not a directory: ")));

    // An empty folder packs to no archive at all: what was at the zip path goes.
    fs::create_directories(m_root / "empty");
    write("old.zip", "old");
    EXPECT_TRUE(archiver.archiveReportDir(m_root / "empty", m_root / "old.zip"));
    EXPECT_FALSE(fs::exists(m_root / "old.zip"));
}

TEST(DiagnosticsPaths, GenericFormJoinsElementsWithSingleSlashes)
{
    EXPECT_EQ(Util::getGenericUtf8Path("/"), "/");
    EXPECT_EQ(Util::getGenericUtf8Path("a//b"), "a/b");
    EXPECT_EQ(Util::getGenericUtf8Path("/x/y/"), "/x/y");
    EXPECT_EQ(Util::fromUtf8Path("/t/ж.txt").filename().string(), "ж.txt");
}

} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "foundation/filesystem.h"
#include "foundation/identifiers.h"
#include "foundation/utf_utils.h"
#include "platform/logger_records.h"

namespace {

namespace fs = std::filesystem;
using namespace Utilities::Filesystem;

class FilesystemTest : public ::testing::Test {
protected:
    FilesystemTest()
        : m_root(fs::temp_directory_path() / ("filesystem-test-" + Utilities::generateUuid()))
    {
        fs::create_directories(m_root);
    }
    ~FilesystemTest() override { fs::remove_all(m_root); }

    fs::path write(const std::string& name, const std::string& content)
    {
        const fs::path path = m_root / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_root;
    FsAccessor m_accessor;
};

TEST_F(FilesystemTest, ReadsWholeFilesTailsAndProcFiles)
{
    const std::string big(5000, 'b');
    EXPECT_EQ(text(m_accessor.readFileEnd(write("short", "0123456789"), 4000)), "0123456789");
    EXPECT_EQ(text(m_accessor.readFileEnd(write("big", "head" + big), 4000)), std::string(4000, 'b'));
    // The kernel reports a size of 0 for it.
    EXPECT_NE(text(m_accessor.readFile("/proc/self/status")).find("Name:"), std::string::npos);

    Logger::ScopedRecordCapture capture;
    EXPECT_TRUE(m_accessor.readFile(m_root / "absent").empty());
    EXPECT_FALSE(m_accessor.exists(m_root / "absent"));
    m_accessor.deleteFile(m_root / "absent");
    m_accessor.deleteAll(m_root / "absent");
    const auto records = capture.withCategory("FsAccessor");
    ASSERT_EQ(records.size(), 1u) << "only the read of a missing file is logged";
    EXPECT_EQ(records[0].message, "Could not open file for reading, not exists; " + (m_root / "absent").string());
    EXPECT_FALSE(m_accessor.isDirectory(m_root / "absent"));
    EXPECT_EQ(capture.withCategory("FsAccessor").size(), 2u);
    EXPECT_TRUE(m_accessor.isReadableFile(m_root));
}

TEST_F(FilesystemTest, MovesReplaceAndCopiesNeverWriteThroughAPlantedLink)
{
    const fs::path from = write("from.txt", "new");
    const fs::path to = write("to.txt", "old");
    EXPECT_TRUE(m_accessor.moveFile(from, to));
    EXPECT_EQ(read(to), "new");
    EXPECT_TRUE(m_accessor.copyFile(to, write("copy.txt", "older")));
    EXPECT_EQ(read(m_root / "copy.txt"), "new");

    // Another local user planted a link where a new file is to be made.
    const fs::path victim = write("victim.txt", "keep");
    fs::create_symlink(victim, m_root / "planted");
    std::error_code error;
    EXPECT_FALSE(copyToNewFile(to, m_root / "planted", error));
    EXPECT_EQ(error, std::errc::file_exists);
    EXPECT_EQ(read(victim), "keep");
    fs::create_symlink(m_root / "nowhere", m_root / "dangling");
    EXPECT_FALSE(copyToNewFile(to, m_root / "dangling", error));
    EXPECT_FALSE(fs::exists(m_root / "nowhere"));
}

// Stands in for a file system whose renames onto some names fail, a number of times or always
// (-1), as across file systems.
class RenameFailingAccessor final : public IFsAccessor {
public:
    explicit RenameFailingAccessor(std::map<std::string, int> failures)
        : m_failures(std::move(failures))
    {
    }
    bool tryMoveFile(const Path& from, const Path& to) noexcept override { return !fails(to) && m_real.tryMoveFile(from, to); }
    bool moveFile(const Path& from, const Path& to) noexcept override { return !fails(to) && m_real.moveFile(from, to); }
    void deleteFile(const Path& path) noexcept override { m_real.deleteFile(path); }

    void writeToFile(const Path& p, std::span<const char> b) override { m_real.writeToFile(p, b); }
    Bytes readFile(const Path& p) override { return m_real.readFile(p); }
    Bytes readFileEnd(const Path& p, std::uint64_t c) override { return m_real.readFileEnd(p, c); }
    void deleteAll(const Path& p) noexcept override { m_real.deleteAll(p); }
    void createDirs(const Path& p) noexcept override { m_real.createDirs(p); }
    std::vector<Path> getDirContent(const Path& p) const override { return m_real.getDirContent(p); }
    bool exists(const Path& p) const noexcept override { return m_real.exists(p); }
    bool copyFile(const Path& f, const Path& t) noexcept override { return m_real.copyFile(f, t); }
    std::uint64_t getFileSize(const Path& p) const noexcept override { return m_real.getFileSize(p); }
    fs::file_time_type getFileTimestamp(const Path& p) const noexcept override { return m_real.getFileTimestamp(p); }
    Path tempFilePath(const Path& e) const noexcept override { return m_real.tempFilePath(e); }
    bool isDirectory(const Path& p) const noexcept override { return m_real.isDirectory(p); }
    std::vector<fs::directory_entry> entryList(const Path& p) const noexcept override { return m_real.entryList(p); }
    Path tempDirPath() const noexcept override { return m_real.tempDirPath(); }
    bool isReadableFile(const Path& p) const noexcept override { return m_real.isReadableFile(p); }

private:
    bool fails(const Path& to)
    {
        const auto found = m_failures.find(to.filename().string());
        if (found == m_failures.end() || found->second == 0) {
            return false;
        }
        if (found->second > 0) {
            --found->second;
        }
        return true;
    }

    std::map<std::string, int> m_failures;
    FsAccessor m_real;
};

struct AtomicMoveCase {
    const char* name;
    std::map<std::string, int> failures;
    bool moved;
};

TEST_F(FilesystemTest, AtomicMoveLeavesTheContentInOnePlace)
{
    const AtomicMoveCase cases[] = {
        {"direct", {}, true},
        {"through_staging", {{"to.txt", 1}}, true},
        // The content reached the staging file only: it goes back to the source.
        {"final_rename_fails", {{"to.txt", -1}}, false},
        {"staging_fails", {{"to.txt", -1}, {"to.txt.temporary", -1}}, false},
    };
    for (const auto& [name, failures, moved] : cases) {
        const fs::path from = write("from.txt", name);
        const fs::path to = m_root / "to.txt";
        fs::remove(to);
        RenameFailingAccessor accessor(failures);
        EXPECT_EQ(moveFileAtomically(accessor, from, to), moved) << name;
        EXPECT_EQ(read(moved ? to : from), name) << name;
        EXPECT_NE(fs::exists(from), moved) << name;
        EXPECT_FALSE(fs::exists(fs::path(to.native() + ".temporary"))) << name;
    }
}

TEST_F(FilesystemTest, NamesAndListings)
{
    write("report.pdf", "x");
    write("report (1).pdf", "x");
    write("archive.tar.gz", "x");
    write(".config", "x");
    EXPECT_EQ(makeUniqueFilePath(m_root / "report.pdf"), m_root / "report (2).pdf");
    EXPECT_EQ(makeUniqueFilePath(m_root / "archive.tar.gz"), m_root / "archive.tar (1).gz");
    EXPECT_EQ(makeUniqueFilePath(m_root / ".config"), m_root / ".config (1)");
    EXPECT_EQ(makeUniqueFilePath(m_root / "free.txt"), m_root / "free.txt");

    fs::create_directories(m_root / "folder");
    fs::create_symlink(m_root / "report.pdf", m_root / "link.pdf");
    fs::create_symlink(m_root / "none", m_root / "dangling");
    std::set<std::string> files;
    for (const auto& entry : filesList(m_root)) {
        files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, (std::set<std::string>{"report.pdf", "report (1).pdf", "archive.tar.gz", ".config", "link.pdf"}));
    EXPECT_TRUE(entryList(m_root / "absent").empty());

    const std::string uuid = tempFilePath(".jpg").filename().string();
    EXPECT_EQ(tempFilePath("jpg").extension(), ".jpg");
    EXPECT_EQ(uuid.size(), 36u + 4u);
    EXPECT_TRUE(tempFilePath({}).extension().empty());

    const fs::path copy = copyToTempFile(m_root / "report.pdf");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.extension(), ".pdf");
    EXPECT_EQ(read(copy), "x");
    fs::remove(copy);
}

TEST(Identifiers, UuidsFromEightThreadsAreDistinctVersionFourTexts)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&made, thread] {
            for (int index = 0; index < kEach; ++index) {
                made[thread].push_back(Utilities::generateUuid());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> all;
    for (const auto& list : made) {
        for (const auto& uuid : list) {
            EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
            all.insert(uuid);
        }
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));

    for (int index = 0; index < 100; ++index) {
        const std::string base36 = Utilities::generateBase36();
        EXPECT_LE(base36.size(), 13u);
        EXPECT_TRUE(base36 == "0" || base36.front() != '0') << base36;
        EXPECT_EQ(base36.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    }
}

TEST(UtfConversion, RoundTripsAndReplacesMalformedInput)
{
    const std::u16string texts[] = {u"", u"plain", u"Привет, мир", u"\U0001F600 and \U00010348", u"日本語"};
    for (const auto& text : texts) {
        EXPECT_EQ(UtfUtils::toUtf16(UtfUtils::toUtf8(text)), text);
    }
    EXPECT_EQ(UtfUtils::toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A lone surrogate and a broken UTF-8 sequence are replaced, not refused.
    EXPECT_EQ(UtfUtils::toUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(UtfUtils::toUtf16("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(UtfUtils::toUtf16("\xFF"
                                "b"),
              u"\uFFFDb");
}

} // namespace

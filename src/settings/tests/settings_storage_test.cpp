#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "coroutine_test_support.h"
#include "foundation/check_exception.h"
#include "platform/logger_records.h"
#include "settings/settings_storage.h"

namespace {

using CoreTypes::Settings::SettingValue;
using Storage::createSettingsStorage;
using test_support::runTask;

class SettingsStorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::filesystem::path path(const char* name) const { return std::filesystem::path(m_dir.path().toStdString()) / name; }

    // A hand-written file in a folder of this test.
    std::filesystem::path fixture(const char* name)
    {
        const char* folder = std::getenv("RUDIV_TEST_DATA");
        if (folder == nullptr || *folder == '\0') {
            folder = SETTINGS_TEST_DATA_DIR;
        }
        const std::filesystem::path target = path(name);
        std::filesystem::copy_file(std::filesystem::path(folder) / name, target);
        std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return target;
    }

    // Qt keeps what this process wrote in memory; a copy under a new name is parsed from disk, as
    // the next start of the program would.
    std::filesystem::path reparsedCopy(const std::filesystem::path& written)
    {
        const std::filesystem::path copy = path(("copy" + std::to_string(++m_copies) + ".ini").c_str());
        std::filesystem::copy_file(written, copy);
        return copy;
    }

    static QByteArray bytes(const std::filesystem::path& file)
    {
        QFile input(QString::fromStdString(file.string()));
        return input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    int m_copies = 0;
};

TEST_F(SettingsStorageTest, ReadsEveryAlternativeFromAHandWrittenFile)
{
    const auto storage = createSettingsStorage(fixture("storage_all_types.ini"), 1234);

    EXPECT_EQ(storage->getValue("appearance/language"), SettingValue(std::uint64_t{4}));
    EXPECT_EQ(storage->getValue("appearance/theme"), SettingValue(std::uint64_t{2}));
    EXPECT_EQ(storage->getValue("appearance/client_theme"), SettingValue(std::int64_t{-2}));
    EXPECT_EQ(storage->getValue("audio/output_volume"), SettingValue(0.5));
    EXPECT_EQ(storage->getValue("calls/useGrpcCert"), SettingValue(true));
    EXPECT_EQ(storage->getValue("statistic/session_id"), SettingValue(std::string("abc-123")));
    EXPECT_EQ(storage->getValue("storage/baseDownloadPath"), SettingValue(std::filesystem::path("/home/user/Downloads")));
    EXPECT_EQ(storage->getValue("recent/names"), SettingValue(std::vector<std::string>{"alpha", "beta, gamma"}));
    EXPECT_EQ(storage->getValue("recent/ids"), SettingValue(std::vector<std::int64_t>{-5, 7}));
    EXPECT_EQ(storage->getValue("recent/none"), SettingValue(std::vector<std::string>{}));
    EXPECT_EQ(storage->getValue("recent/missing"), std::nullopt);
    EXPECT_EQ(storage->version(), 1234u);
}

TEST_F(SettingsStorageTest, EveryAlternativeSurvivesAWriteAndAFreshRead)
{
    const auto file = path("app.ini");
    const std::vector<std::pair<std::string, SettingValue>> values{
        {"storage/lastDownloadPath", std::filesystem::path("/tmp/\xc3\xa9t\xc3\xa9 files")},
        {"statistic/session_id", std::string("id with spaces, commas and \xe2\x82\xac")},
        {"calls/sdk_port", std::uint64_t{18446744073709551615ull}},
        {"storage/currentAccountIndex", std::int64_t{-1}},
        {"media/mediaPlayerPlaybackRate", 1.25},
        {"spellcheck/autoCorrect", false},
        {"calls/desktopCallBootstrap", true},
        {"lists/texts", std::vector<std::string>{"one", "", "three"}},
        {"lists/numbers", std::vector<std::int64_t>{-9007199254740993ll, 0, 42}},
        {"lists/empty", std::vector<std::int64_t>{}},
    };
    {
        const auto storage = createSettingsStorage(file, 1234);
        for (const auto& [key, value] : values) {
            runTask(storage->setValue(key, value));
            EXPECT_EQ(storage->getValue(key), value) << key;
        }
    }
    const auto reopened = createSettingsStorage(reparsedCopy(file), 1234);
    for (const auto& [key, value] : values) {
        EXPECT_EQ(reopened->getValue(key), value) << key;
    }
    // Stored forms: a marker per key, bool as a number, lists as arrays under "<key>array".
    const QByteArray text = bytes(file);
    EXPECT_TRUE(text.contains("desktopCallBootstrap=1\n"));
    EXPECT_TRUE(text.contains("desktopCallBootstrap\\%23%25%5Eindex=5\n"));
    EXPECT_TRUE(text.contains("textsarray\\size=3\n"));
    EXPECT_TRUE(text.contains("textsarray\\1\\lists\\texts=one\n"));
    EXPECT_TRUE(text.contains("emptyarray\\size=0\n"));
    EXPECT_TRUE(text.contains("version=1234\n"));
}

TEST_F(SettingsStorageTest, EmptyTextAndEmptyPathReadBackAsNoValue)
{
    const auto storage = createSettingsStorage(path("s.ini"), 1);
    runTask(storage->setValue("a/text", std::string()));
    runTask(storage->setValue("a/path", std::filesystem::path()));
    EXPECT_EQ(storage->getValue("a/text"), std::nullopt);
    EXPECT_EQ(storage->getValue("a/path"), std::nullopt);
}

TEST_F(SettingsStorageTest, WrongTypesAndDamagedEntriesGiveWhatTheRulesSay)
{
    Logger::ScopedRecordCapture logs;
    const auto storage = createSettingsStorage(fixture("storage_wrong_types.ini"), 1234);

    EXPECT_EQ(storage->getValue("w/notNumber"), SettingValue(std::uint64_t{0}));
    EXPECT_EQ(storage->getValue("w/flagWord"), SettingValue(false));
    EXPECT_EQ(storage->getValue("w/flagTwo"), SettingValue(true));
    EXPECT_EQ(storage->getValue("w/empty"), std::nullopt);
    EXPECT_EQ(storage->getValue("w/bigMarker"), std::nullopt);
    EXPECT_EQ(storage->getValue("w/noMarker"), std::nullopt);
    EXPECT_EQ(storage->getValue("w/holeyList"), std::nullopt);
    EXPECT_TRUE(logs.withCategory("SettingsStorage").empty());

    EXPECT_EQ(storage->getValue("w/lonelyMarker"), std::nullopt);
    const auto records = logs.withCategory("SettingsStorage");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Failed to get value for key: w/lonelyMarker");
    EXPECT_EQ(records[0].severity, Logger::Severity::Error);
}

TEST_F(SettingsStorageTest, ANewAlternativeReplacesTheMarkerAndOldEntriesStayUnread)
{
    const auto file = path("s.ini");
    const auto storage = createSettingsStorage(file, 1);
    runTask(storage->setValue("k/v", std::vector<std::string>{"a", "b", "c"}));
    runTask(storage->setValue("k/v", std::vector<std::string>{"z"}));
    EXPECT_EQ(storage->getValue("k/v"), SettingValue(std::vector<std::string>{"z"}));
    EXPECT_TRUE(bytes(file).contains("varray\\3\\k\\v=c\n"));

    runTask(storage->setValue("k/v", std::int64_t{5}));
    EXPECT_EQ(storage->getValue("k/v"), SettingValue(std::int64_t{5}));
    EXPECT_TRUE(bytes(file).contains("varray\\size=1\n"));
}

TEST_F(SettingsStorageTest, AnExistingVersionIsKeptAndAMissingOneIsWritten)
{
    const auto old = fixture("storage_old_version.ini");
    const QByteArray before = bytes(old);
    const auto storage = createSettingsStorage(old, 1234);
    EXPECT_EQ(storage->version(), 7u);
    EXPECT_EQ(bytes(old), before);
    EXPECT_EQ(storage->getValue("calls/sdk_port"), SettingValue(std::uint64_t{9000}));

    const auto fresh = path("fresh.ini");
    EXPECT_EQ(createSettingsStorage(fresh, 1234)->version(), 1234u);
    EXPECT_TRUE(bytes(fresh).contains("version=1234"));
}

TEST_F(SettingsStorageTest, ADamagedFileIsRefusedAndLeftAsItWas)
{
    const auto damaged = fixture("storage_damaged.ini");
    const QByteArray before = bytes(damaged);
    try {
        createSettingsStorage(damaged, 1234);
        FAIL() << "a damaged file was accepted";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "Setting is invalid!");
    }
    EXPECT_EQ(bytes(damaged), before);
}

TEST_F(SettingsStorageTest, WritesKeepKeysOfOthers)
{
    const auto file = fixture("storage_all_types.ini");
    const auto storage = createSettingsStorage(file, 1234);
    runTask(storage->setValue("calls/sdk_port", std::uint64_t{4443}));
    const auto reopened = createSettingsStorage(reparsedCopy(file), 1234);
    EXPECT_EQ(reopened->getValue("calls/sdk_port"), SettingValue(std::uint64_t{4443}));
    EXPECT_EQ(reopened->getValue("statistic/session_id"), SettingValue(std::string("abc-123")));
    EXPECT_TRUE(bytes(file).contains("untouched=yes"));
}

TEST_F(SettingsStorageTest, RemoveAndCleanup)
{
    const auto file = path("s.ini");
    const auto storage = createSettingsStorage(file, 55);
    runTask(storage->setValue("l/list", std::vector<std::int64_t>{1, 2}));
    runTask(storage->setValue("l/scalar", 3.5));
    storage->remove("l/list");
    EXPECT_EQ(storage->getValue("l/list"), std::nullopt);
    EXPECT_TRUE(bytes(file).contains("listarray\\size=2")); // unread without its marker
    EXPECT_EQ(storage->getValue("l/scalar"), SettingValue(3.5));

    storage->cleanup();
    EXPECT_EQ(storage->getValue("l/scalar"), std::nullopt);
    EXPECT_FALSE(bytes(file).contains("version"));
    EXPECT_EQ(storage->version(), 55u);
}

TEST_F(SettingsStorageTest, AsyncWritesLandInOrderBeforeALaterAsyncRead)
{
    const auto storage = createSettingsStorage(path("s.ini"), 1);
    for (std::int64_t i = 0; i < 50; ++i) {
        storage->setValueAsync("counter/value", i);
    }
    EXPECT_EQ(runTask(storage->getValueAsync("counter/value")), SettingValue(std::int64_t{49}));
}

TEST_F(SettingsStorageTest, AnAsyncWriteIsNotLostWhenTheStorageIsReleasedAtOnce)
{
    const auto file = path("s.ini");
    std::weak_ptr<Storage::ISettingsStorage> weak;
    {
        auto storage = createSettingsStorage(file, 1);
        weak = storage;
        storage->setValueAsync("appearance/language", std::uint64_t{3});
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!weak.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(weak.expired());
    const auto reopened = createSettingsStorage(reparsedCopy(file), 1);
    EXPECT_EQ(reopened->getValue("appearance/language"), SettingValue(std::uint64_t{3}));
}

TEST_F(SettingsStorageTest, AFailedWriteIsReportedAndLeavesTheStorageUsable)
{
    const auto storage = createSettingsStorage(path("s.ini"), 1);
    EXPECT_ANY_THROW(runTask(storage->setValue("bad/path", std::filesystem::path("a\xff\xfe"))));
    runTask(storage->setValue("good/value", true));
    EXPECT_EQ(storage->getValue("good/value"), SettingValue(true));

    Logger::ScopedRecordCapture logs;
    storage->setValueAsync("bad/path", std::filesystem::path("b\xff"));
    runTask(storage->getValueAsync("good/value")); // runs after the failed write
    ASSERT_TRUE(logs.waitFor([](const Logger::Record& record) { return record.category == "LoggerExceptionHandler"; },
                             std::chrono::seconds(20)));
}

TEST_F(SettingsStorageTest, ATaskThatIsNotAwaitedWritesNothing)
{
    const auto storage = createSettingsStorage(path("s.ini"), 1);
    {
        auto task = storage->setValue("never/written", true);
    }
    EXPECT_EQ(storage->getValue("never/written"), std::nullopt);
}

} // namespace

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <typeinfo>

#include "fake_settings_storage.h"
#include "foundation/check_exception.h"
#include "platform/logger_records.h"
#include "settings/settings_visitor.h"

namespace {

using namespace AppSettings;

class SettingsVisitorTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeSettingsStorage> m_storage = std::make_shared<FakeSettingsStorage>();
    std::shared_ptr<SettingsProvider> m_provider = SettingsProvider::create(m_storage);
    std::shared_ptr<IAppSettingsVisitor> m_visitor = createAppSettingsVisitor(m_provider);
    Logger::ScopedRecordCapture m_logs;

    std::vector<std::string> messages() const
    {
        std::vector<std::string> result;
        for (const auto& record : m_logs.withCategory("SettingsProviderVisitor")) {
            EXPECT_EQ(record.severity, Logger::Severity::Error);
            result.push_back(record.message);
        }
        return result;
    }
};

TEST_F(SettingsVisitorTest, TheWantedAlternativeIsReturnedSilently)
{
    EXPECT_EQ(m_visitor->getIndex(AppSettingId::SdkPort), 0u);
    EXPECT_EQ(m_visitor->getIndex(AppSettingId::Theme), 2u);
    EXPECT_EQ(m_visitor->getDouble(AppSettingId::OutputVolume), 1.0);
    EXPECT_TRUE(m_visitor->getBool(AppSettingId::UnderlineErrors));
    m_provider->set(AppSettingId::BaseDownloadPath, std::filesystem::path("/data/dl"));
    EXPECT_EQ(m_visitor->getPath(AppSettingId::BaseDownloadPath), std::filesystem::path("/data/dl"));
    EXPECT_TRUE(messages().empty());
}

TEST_F(SettingsVisitorTest, AnotherAlternativeGivesTheEmptyValueAndARecord)
{
    EXPECT_EQ(m_visitor->getIndex(AppSettingId::CurrentAccountIndex), 0u);
    EXPECT_EQ(messages(), std::vector<std::string>{fmt::format("Failed to get {} for key: 21", typeid(std::uint64_t).name())});
}

TEST_F(SettingsVisitorTest, AMissingValueGivesTheEmptyValueAndARecord)
{
    EXPECT_EQ(m_visitor->getString(AppSettingId::SessionId), "");
    EXPECT_EQ(m_visitor->getPath(AppSettingId::LastDownloadPath), std::filesystem::path());
    EXPECT_EQ(messages(), (std::vector<std::string>{"Setting for key: 4, not found", "Setting for key: 20, not found"}));
}

TEST_F(SettingsVisitorTest, ASetIsSeenAtOnce)
{
    EXPECT_FALSE(m_visitor->getBool(AppSettingId::DesktopCallBootstrap));
    m_provider->set(AppSettingId::DesktopCallBootstrap, true);
    EXPECT_TRUE(m_visitor->getBool(AppSettingId::DesktopCallBootstrap));
}

TEST_F(SettingsVisitorTest, AProviderWithoutSnapshotGivesEmptyValues)
{
    const auto bare = std::make_shared<SettingsProvider>(m_storage, getDefaults());
    const auto visitor = createAppSettingsVisitor(bare);
    EXPECT_EQ(visitor->getDouble(AppSettingId::OutputVolume), 0.0);
    EXPECT_FALSE(visitor->getBool(AppSettingId::AutoCorrect));
    EXPECT_EQ(messages(), (std::vector<std::string>{"No settings exists", "No settings exists"}));
}

TEST_F(SettingsVisitorTest, ANullProviderIsRefused)
{
    try {
        createAppSettingsVisitor(nullptr);
        FAIL();
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "SettingsProviderVisitor: IAppSettingsProviderPtr is nullptr");
    }
}

} // namespace

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include "sdk/account/toggles_impl.h"
#include "sdk/account/toggles_json.h"

namespace {

using account::ToggleName;
using account::TogglesImpl;
using account::TogglesMap;
using account::ToggleValue;

TogglesMap mapOf(std::vector<std::pair<ToggleName, ToggleValue>> entries)
{
    TogglesMap map;
    for (auto& [name, value] : entries) {
        map.set(name, std::move(value));
    }
    return map;
}

std::vector<std::pair<ToggleName, ToggleValue>> updates(const QSignalSpy& spy)
{
    std::vector<std::pair<ToggleName, ToggleValue>> result;
    for (const QList<QVariant>& arguments : spy) {
        result.emplace_back(arguments.at(0).value<ToggleName>(), arguments.at(1).value<ToggleValue>());
    }
    return result;
}

const ToggleValue kOn800(true, QStringLiteral("800"));
const ToggleValue kOn900(true, QStringLiteral("900"));

TEST(TogglesImplTest, LocalOverridesWinOverTheServerSet)
{
    TogglesImpl toggles;
    EXPECT_EQ(toggles.getToggle(ToggleName::call_bgfx), ToggleValue::disabled());
    EXPECT_FALSE(toggles.getToggleRaw(ToggleName::call_bgfx).has_value());

    toggles.setServerToggles(mapOf({{ToggleName::call_screen_share_base_bitrate, kOn800}}));
    EXPECT_EQ(toggles.getToggle(ToggleName::call_screen_share_base_bitrate), kOn800);

    toggles.setLocalToggle(ToggleName::call_screen_share_base_bitrate, kOn900);
    toggles.setLocalToggle(ToggleName::call_bgfx, ToggleValue(false, {}));
    EXPECT_TRUE(toggles.isLocal(ToggleName::call_screen_share_base_bitrate));
    EXPECT_TRUE(toggles.isLocal(ToggleName::call_bgfx));
    EXPECT_FALSE(toggles.isLocal(ToggleName::call_chats));
    EXPECT_EQ(toggles.getToggle(ToggleName::call_screen_share_base_bitrate), kOn900);
    // The raw value is the source's own, overrides aside.
    EXPECT_EQ(toggles.getToggleRaw(ToggleName::call_screen_share_base_bitrate), kOn800);
    EXPECT_FALSE(toggles.getToggleRaw(ToggleName::call_bgfx).has_value());

    toggles.unsetLocalToggle(ToggleName::call_screen_share_base_bitrate);
    EXPECT_FALSE(toggles.isLocal(ToggleName::call_screen_share_base_bitrate));
    EXPECT_EQ(toggles.getToggle(ToggleName::call_screen_share_base_bitrate), kOn800);

    toggles.resetLocalToggles();
    EXPECT_FALSE(toggles.isLocal(ToggleName::call_bgfx));

    // No override for "no toggle".
    toggles.setLocalToggle(ToggleName::UNKNOWN, kOn800);
    EXPECT_FALSE(toggles.isLocal(ToggleName::UNKNOWN));
}

TEST(TogglesImplTest, UpdatesAreAnnouncedOnlyForChangedValuesInForce)
{
    TogglesImpl toggles;
    QSignalSpy spy(&toggles, &account::Toggles::gotUpdated);

    toggles.setServerToggles(
        mapOf({{ToggleName::call_chats, kOn800}, {ToggleName::call_groups, ToggleValue(false, QStringLiteral("a"))}}));
    // call_groups is disabled either way.
    EXPECT_EQ(updates(spy), (std::vector<std::pair<ToggleName, ToggleValue>>{{ToggleName::call_chats, kOn800}}));
    spy.clear();

    toggles.setServerToggles(
        mapOf({{ToggleName::call_chats, kOn800}, {ToggleName::call_groups, ToggleValue(false, QStringLiteral("b"))}}));
    EXPECT_TRUE(updates(spy).empty());

    toggles.setLocalToggle(ToggleName::call_chats, kOn800);
    EXPECT_TRUE(updates(spy).empty());
    toggles.setLocalToggle(ToggleName::call_chats, kOn900);
    toggles.setServerToggles(mapOf({{ToggleName::call_chats, ToggleValue(false, {})}, {ToggleName::call_bgfx, kOn800}}));
    // The override hides the server's change of call_chats.
    EXPECT_EQ(
        updates(spy),
        (std::vector<std::pair<ToggleName, ToggleValue>>{{ToggleName::call_chats, kOn900}, {ToggleName::call_bgfx, kOn800}}));
    spy.clear();

    toggles.resetLocalToggles();
    EXPECT_EQ(updates(spy), (std::vector<std::pair<ToggleName, ToggleValue>>{{ToggleName::call_chats, ToggleValue()}}));
    spy.clear();
    toggles.resetLocalToggles();
    toggles.unsetLocalToggle(ToggleName::call_bgfx);
    EXPECT_TRUE(updates(spy).empty());
}

TEST(TogglesImplTest, TakesTheSetsItsRequesterAnnounces)
{
    TogglesImpl toggles;
    QSignalSpy spy(&toggles, &account::Toggles::gotUpdated);
    {
        account::TogglesRequester first;
        toggles.listenTo(&first);
        Q_EMIT first.gotToggles(mapOf({{ToggleName::call_push_to_talk, kOn800}}));
        EXPECT_EQ(toggles.getToggle(ToggleName::call_push_to_talk), kOn800);

        account::TogglesRequester second;
        toggles.listenTo(&second);
        Q_EMIT first.gotToggles(mapOf({}));
        EXPECT_EQ(toggles.getToggle(ToggleName::call_push_to_talk), kOn800);
        Q_EMIT second.gotToggles(mapOf({{ToggleName::call_push_to_talk, kOn900}}));
        EXPECT_EQ(toggles.getToggle(ToggleName::call_push_to_talk), kOn900);
    }
    EXPECT_EQ(spy.count(), 2);
}

TEST(TogglesImplTest, FilesKeepOverridesAndTheLastServerSetAcrossRestarts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TogglesImpl::Files files{dir.filePath(QStringLiteral("server.json")), dir.filePath(QStringLiteral("local.json"))};
    {
        TogglesImpl toggles(files);
        toggles.setServerToggles(mapOf({{ToggleName::call_ice_renomination, kOn800}}));
        toggles.setLocalToggle(ToggleName::call_debug_menu, kOn900);
        toggles.setLocalToggle(ToggleName::call_invite, kOn800);
        toggles.unsetLocalToggle(ToggleName::call_invite);
    }
    TogglesImpl restarted(files);
    EXPECT_EQ(restarted.getToggleRaw(ToggleName::call_ice_renomination), kOn800);
    EXPECT_TRUE(restarted.isLocal(ToggleName::call_debug_menu));
    EXPECT_EQ(restarted.getToggle(ToggleName::call_debug_menu), kOn900);
    EXPECT_FALSE(restarted.isLocal(ToggleName::call_invite));

    restarted.resetLocalToggles();
    EXPECT_TRUE(account::loadTogglesFromFile(files.localOverrides).empty());
}

TEST(TogglesImplTest, DamagedFilesStartEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TogglesImpl::Files files{dir.filePath(QStringLiteral("server.json")), dir.filePath(QStringLiteral("local.json"))};
    for (const QString& path : {files.serverCache, files.localOverrides}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"toggles": [{"enabled": tr)");
    }
    TogglesImpl toggles(files);
    EXPECT_FALSE(toggles.getToggleRaw(ToggleName::call_bgfx).has_value());
    EXPECT_FALSE(toggles.isLocal(ToggleName::call_bgfx));
    toggles.setLocalToggle(ToggleName::call_bgfx, kOn800);
    EXPECT_EQ(account::loadTogglesFromFile(files.localOverrides).get(ToggleName::call_bgfx), kOn800);
}

} // namespace

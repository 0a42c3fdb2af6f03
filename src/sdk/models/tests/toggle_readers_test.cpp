#include "qt_app_test.h"

#include <QString>

#include "sdk/models/microphone_mute_state.h"
#include "sdk/models/toggle_readers.h"

namespace {

using account::ToggleValue;
using Level = admgr::NoiseCancellationLevelConf;

// Qt's critical lines while it lives.
class CriticalLines {
public:
    CriticalLines()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg) {
                s_lines->push_back(text);
            }
        });
    }
    ~CriticalLines()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList& lines() const { return m_lines; }

private:
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

using ToggleReadersTest = QtAppTest;

TEST_F(ToggleReadersTest, TheNoiseLevelWordIsExactAndAnythingElseIsTheDefault)
{
    struct Case {
        ToggleValue toggle;
        Level expected;
    };
    const Case cases[] = {
        {ToggleValue::disabled(), Level::WEAK},
        {ToggleValue(true, QStringLiteral("auto")), Level::AUTO},
        {ToggleValue(true, QStringLiteral("strong")), Level::STRONG},
        {ToggleValue(true, QStringLiteral("off")), Level::OFF},
        {ToggleValue(true, QStringLiteral("Strong")), Level::WEAK},
        {ToggleValue(true, QString()), Level::WEAK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qcalls::noiseCancellationLevelFromToggle(c.toggle, Level::WEAK), c.expected) << c.toggle.isEnabled();
    }
    EXPECT_EQ(qcalls::noiseCancellationLevelFromToggle(ToggleValue(true, QStringLiteral("weak")), Level::AUTO), Level::WEAK);
}

TEST_F(ToggleReadersTest, ANumberIsReadOnlyWhenItIsWholeAndFits)
{
    EXPECT_EQ(qcalls::intFromToggle(ToggleValue(true, QStringLiteral("42"))), 42);
    EXPECT_EQ(qcalls::intFromToggle(ToggleValue(true, QStringLiteral("-7"))), -7);
    EXPECT_EQ(qcalls::intFromToggle(ToggleValue(true, QStringLiteral("4x"))), std::nullopt);
    EXPECT_EQ(qcalls::intFromToggle(ToggleValue(true, QString())), std::nullopt);
    EXPECT_EQ(qcalls::intFromToggle(ToggleValue(true, QStringLiteral("99999999999"))), std::nullopt);
    EXPECT_EQ(qcalls::intFromToggle(ToggleValue::disabled()), std::nullopt);
}

TEST_F(ToggleReadersTest, FastScreenSharingFollowsThisPlatformsValue)
{
    struct Case {
        const char* text;
        bool enabled;
        bool critical;
    };
    const Case cases[] = {
        {"", true, false},
        {R"({"values": {"LINUX_X86_64": "enabled", "DEFAULT": "disabled"}})", true, false},
        {R"({"values": {"WINDOWS_X86_64": "enabled", "DEFAULT": "enabled"}})", true, false},
        {R"({"values": {"LINUX_X86_64": "disabled", "DEFAULT": "enabled"}})", false, false},
        {R"({"values": {"LINUX_X86_64": "Enabled", "DEFAULT": "enabled"}})", false, false},
        {R"({"other": 1})", false, true},
        {"enabled", false, true},
    };
    for (const Case& c : cases) {
        CriticalLines critical;
        EXPECT_EQ(qcalls::isFastScreenShareEnabled(ToggleValue(true, QString::fromUtf8(c.text))), c.enabled) << c.text;
        ASSERT_EQ(critical.lines().size(), c.critical ? 1 : 0) << c.text;
        if (c.critical) {
            EXPECT_TRUE(critical.lines().front().startsWith(QStringLiteral("call_fast_screen_share verification has failed: ")))
                << critical.lines().front().toStdString();
        }
    }
}

TEST_F(ToggleReadersTest, MuteStatesHaveTheirLogNames)
{
    EXPECT_STREQ(SDK::toMuteString(SDK::MicrophoneMuteState::MUTED), "MUTED");
    EXPECT_STREQ(SDK::toMuteString(SDK::MicrophoneMuteState::UNMUTED), "UNMUTED");
    EXPECT_EQ(QMetaType::fromType<SDK::MicrophoneMuteState>().name(), QByteArrayLiteral("SDK::MicrophoneMuteState"));
}

} // namespace

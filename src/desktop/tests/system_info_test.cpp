#include "desktop/system_info.h"

#include "device_id.h"
#include "system_language.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QLocale>
#include <QtGlobal>

#include <sys/utsname.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace Parts = Utilities::Platform::DeviceIdParts;

int failingUname(struct utsname*) { return -1; }

int namedUname(struct utsname* info)
{
    std::strcpy(info->nodename, "pc1");
    return 0;
}

TEST(DeviceIdTest, CpuWordAddsTheSixteenBitHalves)
{
    struct Case {
        Parts::CpuidRegisters registers;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {{0, 0x756e6547, 0x6c65746e, 0x49656e69}, 0}, // highest leaf 0: nothing counts
        {{1, 0, 0, 0}, 1},
        {{0x0000000d, 0x756e6547, 0x6c65746e, 0x49656e69}, // "GenuineIntel", leaf 13
         static_cast<std::uint16_t>(0x000d + 0x0000 + 0x6547 + 0x756e + 0x746e + 0x6c65 + 0x6e69 + 0x4965)},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, static_cast<std::uint16_t>(8 * 0xFFFF)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parts::cpuWord(c.registers), c.expected);
}

TEST(DeviceIdTest, RawIdentifierIsNameThenWord)
{
    EXPECT_EQ(Parts::rawDeviceId("pc1", 1234), "pc11234");
    EXPECT_EQ(Parts::rawDeviceId("pc1", 0), "pc10");
    EXPECT_EQ(Parts::rawDeviceId(Parts::machineName(&failingUname), 77), "unknown77");
    EXPECT_EQ(Parts::machineName(&namedUname), "pc1");
}

TEST(DeviceIdTest, MachineNameIsTheNodeName)
{
    struct utsname info {};
    ASSERT_EQ(::uname(&info), 0);
    EXPECT_EQ(Parts::machineName(&::uname), info.nodename);
    const auto raw = Utilities::Platform::getDeviceId();
    EXPECT_EQ(raw.rfind(info.nodename, 0), 0u) << raw;
    const auto word = raw.substr(std::strlen(info.nodename));
    ASSERT_FALSE(word.empty());
    EXPECT_EQ(word, std::to_string(Parts::cpuWord(Parts::readCpuidLeaf0())));
}

TEST(DeviceIdTest, HashMatchesTheStandardStringHash)
{
    // Every tail length 0..7 and several full blocks.
    std::string text;
    for (int length = 0; length <= 40; ++length) {
        EXPECT_EQ(Parts::hashBytes(text), std::hash<std::string>()(text)) << length;
        text.push_back(static_cast<char>('a' + length % 26 + (length % 3 == 0 ? 0x80 : 0)));
    }
    EXPECT_EQ(Parts::hashBytes("pc11234"), std::hash<std::string>()("pc11234"));
}

TEST(DeviceIdTest, StableAndWellFormed)
{
    const auto id = Utilities::getDeviceId();
    EXPECT_EQ(Utilities::getDeviceId(), id);
    ASSERT_FALSE(id.empty());
    EXPECT_LE(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_EQ(id, std::to_string(Parts::hashBytes(Utilities::Platform::getDeviceId())));
    EXPECT_TRUE(id.size() == 1 || id[0] != '0');
}

TEST(DeviceIdTest, ADifferentHostNameGivesADifferentId)
{
    const auto word = Parts::cpuWord(Parts::readCpuidLeaf0());
    EXPECT_NE(Parts::hashBytes(Parts::rawDeviceId("pc1", word)), Parts::hashBytes(Parts::rawDeviceId("pc2", word)));
}

TEST(SystemLanguageTest, FirstTwoCharacters)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {{"en_US", "en"}, {"de", "de"}, {"pt_BR", "pt"}, {"C", "C"}, {"fil_PH", "fi"}, {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(Utilities::languageOfLocaleName(QString::fromUtf8(c.name)).toStdString(), c.expected) << c.name;
    }
}

TEST(SystemLanguageTest, ComesFromTheSystemLocale)
{
    const auto language = Utilities::getSystemLanguage();
    EXPECT_EQ(language, QLocale::system().name().left(2).toStdString());
    EXPECT_LE(language.size(), 2u);
}

TEST(TimezoneTest, FollowsTheSystemZoneAtEveryCall)
{
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    EXPECT_EQ(Utilities::getTimezone(), "Europe/Berlin");
    qputenv("TZ", ":Asia/Tokyo");
    EXPECT_EQ(Utilities::getTimezone(), "Asia/Tokyo");
    if (wasSet) {
        qputenv("TZ", saved);
    } else {
        qunsetenv("TZ");
    }
}

TEST(OsNameTest, IsTheDistributionPrettyName)
{
    std::ifstream release("/etc/os-release");
    ASSERT_TRUE(release) << "this machine has no /etc/os-release";
    std::string line, pretty;
    while (std::getline(release, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0)
            pretty = line.substr(12);
    }
    if (pretty.size() >= 2 && pretty.front() == '"' && pretty.back() == '"') {
        pretty = pretty.substr(1, pretty.size() - 2);
    }
    ASSERT_FALSE(pretty.empty()) << "/etc/os-release names no PRETTY_NAME";
    EXPECT_EQ(Utilities::getOsName(), pretty);
}

} // namespace

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <gmock/gmock.h>

#include "reporting_fixture.h"
#include "session_info.h"

namespace fs = boost::filesystem;
namespace json = boost::json;
using namespace pellix::detail;

namespace {

struct Cut {
    const char* name;
    std::string input;
    std::size_t limit;
    std::string expected;
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

class Utf8Cut : public ::testing::TestWithParam<Cut> {};

TEST_P(Utf8Cut, GivesTextTheStrictReaderAccepts)
{
    const std::string result = util::utf8_sanitize(GetParam().input, GetParam().limit);
    EXPECT_EQ(result, GetParam().expected);
    EXPECT_NO_THROW(json::parse(json::serialize(json::value(result))));
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Cut,
                         ::testing::Values(Cut{"ascii within the limit", "short", 64, "short"},
                                           Cut{"ascii cut by bytes", std::string(100, 'a'), 64, std::string(64, 'a')},
                                           // 63 bytes of ASCII then a two-byte letter: the letter would straddle the limit.
                                           Cut{"cut before a split character", std::string(63, 'a') + "\xC3\xA9", 64,
                                               std::string(63, 'a')},
                                           Cut{"invalid byte replaced", "a\xFFz", 64, "a\xEF\xBF\xBDz"},
                                           Cut{"lone continuation byte", "\x80", 64, "\xEF\xBF\xBD"},
                                           Cut{"overlong form", "\xC0\xAF", 64, "\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           Cut{"surrogate", "\xED\xA0\x80", 64, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           Cut{"truncated sequence at the end", "ok\xE2\x82", 64, "ok\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           Cut{"four-byte character kept", "\xF0\x9F\x98\x80", 4, "\xF0\x9F\x98\x80"},
                                           Cut{"four-byte character dropped whole", "\xF0\x9F\x98\x80", 3, ""}));

TEST(HumanReadableMem, UsesTheLargestUnitNotAboveTheFigure)
{
    EXPECT_EQ(util::human_readable_mem(1024), "1024B (1024b)");
    EXPECT_EQ(util::human_readable_mem(1536), "1KB (1536b)");
    EXPECT_EQ(util::human_readable_mem(1048576), "1024KB (1048576b)");
    EXPECT_EQ(util::human_readable_mem(8589934592ull), "8GB (8589934592b)");
}

class SessionInfo : public TempFolder {};

TEST_F(SessionInfo, AFreshRecordHasItsSectionsInOrderAndTheDefaultProperties)
{
    session_info info(root() / "a" / "b" / "info.json");
    const json::object stored = json::parse(read(root() / "a" / "b" / "info.json")).as_object();
    std::vector<std::string> keys;
    for (const auto& member : stored) {
        keys.emplace_back(member.key());
    }
    EXPECT_THAT(keys, ::testing::ElementsAre("sysinfo", "tags", "properties", "properties_crash", "properties_sample"));
    const json::object& properties = stored.at("properties").as_object();
    EXPECT_EQ(properties.at("cpuABI"), "x86_64");
    EXPECT_TRUE(properties.contains("processName"));
    EXPECT_TRUE(properties.contains("memoryTotal"));
    EXPECT_FALSE(info.has_sysinfo());
}

TEST_F(SessionInfo, TagAndPropertyLimits)
{
    session_info info(root() / "info.json");
    for (int i = 0; i < 30; ++i) {
        info.set_tag("tag" + std::to_string(i), "v");
    }
    info.set_tag("tag30", "refused");
    info.set_tag("tag0", std::string(100, 'x'));
    const json::object tags = info.get_tags();
    EXPECT_EQ(tags.size(), 30u);
    EXPECT_EQ(tags.at("tag0").as_string(), std::string(64, 'x'));

    for (int i = 0; i < 66; ++i) {
        info.set_crash_customprop("key" + std::to_string(i), "v");
    }
    EXPECT_EQ(info.get_crash_customprops().size(), 65u);
    info.set_crash_customprop(std::string(150, 'k'), "v");
    info.set_crash_customprop("key0", "");
    info.set_sample_customprop(std::string(150, 'k'), std::string(150, 'v'));
    EXPECT_FALSE(info.get_crash_customprops().contains("key0"));
    EXPECT_EQ(info.get_sample_customprops().at(std::string(100, 'k')).as_string(), std::string(100, 'v'));

    session_info reopened(root() / "info.json");
    EXPECT_EQ(reopened.get_tags(), info.get_tags());
}

TEST_F(SessionInfo, NonUtf8InputStillReopens)
{
    {
        session_info info(root() / "info.json");
        info.set_sysinfo("1.0", 1, "dev\xFF", "vendor", "os");
        info.set_tag("k\xC3", std::string(63, 'a') + "\xC3\xA9");
        info.set_userid("user\xE2\x82");
    }
    session_info reopened(root() / "info.json");
    EXPECT_TRUE(reopened.has_sysinfo());
    EXPECT_EQ(reopened.get_tags().begin()->value().as_string(), std::string(63, 'a'));
}

TEST_F(SessionInfo, UnreadableFilesLeaveAnEmptyRecord)
{
    for (const std::string content : {"not json", "[1,2]", "{\"sysinfo\":{}}", ""}) {
        write(root() / "info.json", content);
        session_info info(root() / "info.json");
        EXPECT_FALSE(info.has_sysinfo()) << content;
        EXPECT_TRUE(info.get_crash_customprops().empty());
        EXPECT_EQ(read(root() / "info.json"), content) << "an unreadable record is not overwritten";
    }
}

TEST_F(SessionInfo, InheritingCopiesTheWholeRecordAndWritesIt)
{
    session_info source(root() / "a" / "info.json");
    source.set_sysinfo("1.0", 7, "d", "v", "o");
    source.set_tag("k", "v");
    session_info copy(root() / "b" / "info.json", source);
    EXPECT_EQ(read(root() / "a" / "info.json"), read(root() / "b" / "info.json"));
}

// A writer killed at any moment leaves a record that the next start reads.
TEST_F(SessionInfo, SurvivesBeingKilledMidWrite)
{
    const fs::path file = root() / "info.json";
    {
        session_info info(file);
        info.set_sysinfo("1.0", 1, "device", "vendor", "os");
    }
    for (int round = 0; round < 40; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            session_info info(file);
            char byte = 1;
            (void)::write(ready[1], &byte, 1);
            for (unsigned i = 0;; ++i) {
                info.set_tag("counter", std::to_string(i) + std::string(2000, 'x'));
            }
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::usleep(static_cast<useconds_t>(round * 250));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        session_info reopened(file);
        ASSERT_TRUE(reopened.has_sysinfo()) << "round " << round;
    }
}

} // namespace

#include <sstream>
#include <thread>

#include <boost/filesystem/operations.hpp>
#include <boost/log/core.hpp>
#include <gmock/gmock.h>

#include "event.h"
#include "reporting_fixture.h"
#include "session_log.h"

namespace fs = boost::filesystem;
using namespace pellix::detail;

namespace {

std::vector<std::uint32_t> ids_in(log::livelog& live)
{
    std::vector<std::uint32_t> ids;
    for (auto current = live.head(); current; current = current->next.raw_load()) {
        if (!current->sentinel()) {
            ids.push_back(current->id());
        }
    }
    return ids;
}

TEST(Livelog, EvictsTheOldestLinesOnceOverCapacity)
{
    log::livelog live(100);
    for (std::uint32_t id = 1; id <= 6; ++id) {
        live.append(id, 0, std::string(9, 'x')); // 30 bytes each
    }
    // The pass that evicts the sentinel stops there; the next over-full append goes on.
    EXPECT_LE(live.bytes(), 100u + 30u);
    live.append(7, 0, std::string(9, 'x'));
    EXPECT_LE(live.bytes(), 100u);
    const auto ids = ids_in(live);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), 7u);
    // The count runs one below the list, sentinel included.
    EXPECT_EQ(live.count() + 1, ids.size());
    EXPECT_EQ(live.last_id(), 7u);
}

TEST(Livelog, KeepsANewestLineLargerThanTheCapacity)
{
    log::livelog live(100);
    live.append(1, 0, std::string(500, 'x'));
    EXPECT_THAT(ids_in(live), ::testing::ElementsAre(1u));
}

TEST(Livelog, DropsLinesWhilePaused)
{
    log::livelog live(1000);
    live.pause();
    live.append(1, 0, "dropped");
    live.resume();
    live.append(2, 0, "kept");
    EXPECT_THAT(ids_in(live), ::testing::ElementsAre(2u));
}

TEST(Livelog, ReleasesALongEvictedChainWithoutRecursion)
{
    auto live = std::make_unique<log::livelog>(21 * 300000);
    log::entry::guard held = live->head();
    // Each empty line counts 21 bytes; half a million of them are evicted behind the held head.
    for (std::uint32_t id = 1; id <= 600000; ++id) {
        live->append(id, 0, std::string());
    }
    // Frees the whole evicted chain (entries outlive the log only as long as their reader keeps the
    // log): a recursive release would overflow the stack here.
    held.reset();
    EXPECT_LE(live->live_entries(), 300001u);
    live.reset();
}

TEST(Livelog, EightWritersAndConcurrentCopies)
{
    auto live = boost::make_shared<log::livelog>(20000);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    std::atomic<std::uint32_t> next_id{1};
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                live->append(next_id.fetch_add(1), 1, "line " + std::to_string(i));
            }
        });
    }
    std::thread reader([&] {
        while (!stop.load()) {
            std::ostringstream out;
            write_livelog(*live, live->last_id(), out);
            // Every copied record is whole.
            std::istringstream lines(out.str());
            std::string line;
            while (std::getline(lines, line)) {
                ASSERT_EQ(line.rfind('#', 0), 0u) << line;
                ASSERT_NE(line.find(" | line "), std::string::npos) << line;
            }
        }
    });
    for (auto& writer : writers) {
        writer.join();
    }
    stop = true;
    reader.join();
    EXPECT_LE(live->bytes(), 20000u + 40u);
}

TEST(WriteLivelog, StopsAfterTheReportsNewestLine)
{
    log::livelog live(10000);
    live.append(5, 100, "a");
    live.append(6, 200, "b");
    live.append(7, 300, "c");
    std::ostringstream out;
    write_livelog(live, 6, out);
    EXPECT_EQ(out.str(), "#5 100 | a\n#6 200 | b\n");
}

class SessionLog : public TempFolder {};

TEST_F(SessionLog, WritesLinesToTheFileAndTheLiveLog)
{
    {
        session_log logs(root() / "logs", write_log_t{});
        EXPECT_FALSE(logs.has_logs());
        logs.log("first line");
        logs.log("second line");
        EXPECT_TRUE(logs.has_logs());
        ASSERT_TRUE(logs.has_active_livelog());
        EXPECT_EQ(ids_in(*logs.active_livelog()).size(), 2u);
    }
    const std::string content = read(root() / "logs" / "log");
    std::istringstream lines(content);
    std::string line;
    std::vector<std::string> texts;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind('#', 0), 0u);
        texts.push_back(line.substr(line.find(" | ") + 3));
    }
    EXPECT_THAT(texts, ::testing::ElementsAre("first line", "second line"));

    session_log reader(root() / "logs", read_log_t{});
    EXPECT_TRUE(reader.has_logs());
    EXPECT_THAT(reader.logfiles(), ::testing::ElementsAre(fs::path(), root() / "logs" / "log"));
    reader.log("refused");
}

} // namespace

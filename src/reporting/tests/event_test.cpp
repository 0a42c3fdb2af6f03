#include <cstdio>

#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/json.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <gmock/gmock.h>

#include "event_store.h"
#include "fake_report_client.h"
#include "props.h"
#include "reporting_fixture.h"

namespace fs = boost::filesystem;
namespace json = boost::json;
using namespace pellix::detail;

namespace {

using FakeClient = FakeReportClient;

class EventStore : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        m_info = std::make_unique<session_info>(root() / "info.json");
        m_info->set_sysinfo("1.0", 1, "d", "v", "o");
    }
    std::unique_ptr<event> sample_event(const fs::path& file)
    {
        auto e = std::make_unique<event>();
        e->type(event_type::USER_SAMPLE).info(*m_info).sample(file, 1, 2, "tag");
        return e;
    }
    event_store::upload_eval upload(event_store& store, FakeClient& client, bool is_current,
                                    const before_send_callback& callback = {})
    {
        session_accessor accessor;
        return store.upload_all(client, boost::uuids::nil_uuid(), "key", accessor, callback, is_current);
    }
    std::unique_ptr<session_info> m_info;
};

TEST_F(EventStore, NumbersEventsAndLinksThemToSamples)
{
    write(root() / "trace.bin", "sample content");
    event_store store(root() / "events");
    EXPECT_EQ(store.store(nullptr), 0u);
    EXPECT_EQ(store.store(sample_event(root() / "trace.bin")), 1024u);

    auto linked = std::make_unique<event>();
    linked->type(event_type::JSON_NON_FATAL).info(*m_info).issue_key("issue").linked_sample(1024);
    linked->stacktrace(get_stacktrace(false), {});
    EXPECT_EQ(store.store(std::move(linked)), 1025u);

    auto unlinked = std::make_unique<event>();
    unlinked->info(*m_info).linked_sample(5000);
    EXPECT_EQ(store.store(std::move(unlinked)), 1026u);

    std::map<std::string, json::object> infos;
    for (fs::directory_iterator it(root() / "events"), end; it != end; ++it) {
        EXPECT_TRUE(fs::exists(it->path() / "comitted"));
        const json::object description = json::parse(read(it->path() / "event_info")).as_object();
        infos[std::to_string(description.at("event_type").as_int64())] = description;
        if (description.at("event_type") == 21) {
            EXPECT_TRUE(fs::exists(it->path() / "stacktrace.gz"));
            const json::object record = json::parse(read(it->path() / "info.json")).as_object();
            EXPECT_EQ(record.at("properties").at("issueKey"), "issue");
            EXPECT_TRUE(record.at("properties").as_object().contains("date"));
        }
    }
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos["10"].at("sample_filename"), "trace.bin");
    EXPECT_EQ(infos["21"].at("sample_uuid"), infos["10"].at("sample_uuid"));
    EXPECT_FALSE(infos["1"].contains("sample_uuid"));
}

TEST_F(EventStore, UploadsEachEventOnceAndKeepsRecoverableFailures)
{
    write(root() / "trace.bin", "sample content");
    event_store store(root() / "events");
    store.store(sample_event(root() / "trace.bin"));
    FakeClient client;
    client.answer = [](const std::string&) -> bool {
        throw net_exception("server error", net_failure_type::http_error, 500, true);
    };
    auto first = upload(store, client, false);
    EXPECT_FALSE(first.success);
    EXPECT_EQ(client.sent.size(), 1u);

    client.answer = [](const std::string&) { return true; };
    bool seen_before = false;
    auto second =
        upload(store, client, false, [&](session_accessor*, event_accessor* e) { seen_before = e->before_send_called(); });
    EXPECT_TRUE(second.success);
    EXPECT_TRUE(seen_before);
    EXPECT_EQ(client.sent.back(), "sample:trace.bin");

    auto third = upload(store, client, false);
    EXPECT_TRUE(third.success);
    EXPECT_EQ(client.sent.size(), 2u) << "an uploaded event is not sent again";
}

TEST_F(EventStore, ADamagedEventIsGivenUpWithoutStoppingThePass)
{
    write(root() / "trace.bin", "x");
    event_store store(root() / "events");
    store.store(sample_event(root() / "trace.bin"));
    write(root() / "events" / "event-broken" / "event_info", "{\"event_type\":");
    write(root() / "events" / "event-broken" / "comitted", "");
    write(root() / "events" / "event-wrong-kind" / "event_info", "{\"identity\":5}");
    FakeClient client;
    auto result = upload(store, client, false);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(client.sent.size(), 1u);
    EXPECT_TRUE(fs::exists(root() / "events" / "event-broken" / "uploaded"));
    EXPECT_TRUE(fs::exists(root() / "events" / "event-wrong-kind" / "uploaded"));
    EXPECT_TRUE(upload(store, client, false).success) << "given up once, done afterwards";
}

TEST_F(EventStore, TheCurrentSessionSkipsUncommittedFoldersWithoutReadingThem)
{
    event_store store(root() / "events");
    write(root() / "events" / "event-partial" / "event_info", "{\"event_");
    FakeClient client;
    auto result = upload(store, client, true);
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(fs::exists(root() / "events" / "event-partial" / "uploaded"));
}

TEST_F(EventStore, DiscardedAndBrokenEvents)
{
    event_store store(root() / "events");
    auto crash = std::make_unique<event>();
    crash->type(event_type::CRASH).info(*m_info).dump(root() / "missing.dmp");
    store.store(std::move(crash));
    FakeClient client;
    auto result = upload(store, client, false);
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.fatal_seen) << "a crash without its dump still counts as a crash";
    EXPECT_TRUE(client.sent.empty());

    write(root() / "d.dmp", "dump");
    auto discarded = std::make_unique<event>();
    discarded->type(event_type::CRASH).info(*m_info).dump(root() / "d.dmp");
    event_store other(root() / "other");
    other.store(std::move(discarded));
    auto dropped = upload(other, client, false, [](session_accessor*, event_accessor* e) { e->mark_discard(); });
    EXPECT_TRUE(dropped.success);
    EXPECT_FALSE(dropped.fatal_seen);
    EXPECT_TRUE(client.sent.empty());
}

TEST_F(EventStore, TheCallbackAppendsToTheEventLog)
{
    write(root() / "d.dmp", "dump");
    event_store store(root() / "events");
    auto crash = std::make_unique<event>();
    crash->type(event_type::NON_FATAL).info(*m_info).dump(root() / "d.dmp");
    store.store(std::move(crash));
    FakeClient client;
    upload(store, client, false, [](session_accessor*, event_accessor* e) {
        EXPECT_TRUE(e->append_log_str("hello"));
        EXPECT_TRUE(e->append_log_str(""));
        EXPECT_EQ(e->log_remaining_bytes(), 500000 - static_cast<std::int64_t>(std::string("#1 0 | hello\n").size()));
        EXPECT_FALSE(e->dump_path().empty());
    });
    EXPECT_EQ(client.sent, std::vector<std::string>{"NATIVE_NON_FATAL/MINIDUMP/NON_FATAL"});
}

TEST(Props, ReadAndWriteInRegistrationOrder)
{
    props::registry registry;
    props::type_prop kind("event_type", event_type_ref(event_type::NON_FATAL));
    props::int_prop number("n");
    props::text_prop text(registry, "t");
    registry.reg(kind);
    registry.reg(number);
    json::object written{{"n", "kept"}};
    number.reset();
    registry.write_all(written);
    EXPECT_EQ(json::serialize(written), R"({"n":"kept","event_type":1})");

    registry.read_all(json::parse(R"({"event_type":0,"n":5.0})").as_object());
    EXPECT_EQ(kind.value()->get(), event_type::CRASH);
    EXPECT_EQ(*number.value(), 5);
    EXPECT_ANY_THROW(number.read(json::parse(R"({"n":5.5})").as_object()));
    EXPECT_ANY_THROW(number.read(json::parse(R"({"n":"5"})").as_object()));
    EXPECT_ANY_THROW(number.read(json::parse(R"({"n":9223372036854775808})").as_object()));
    kind.read(json::parse(R"({"event_type":77})").as_object());
    EXPECT_EQ(kind.value()->get(), event_type::NON_FATAL);
}

TEST(EventType, StableIds)
{
    EXPECT_EQ(event_type::from_stable_id(0), event_type::CRASH);
    EXPECT_EQ(event_type::from_stable_id(21), event_type::JSON_NON_FATAL);
    EXPECT_EQ(event_type::from_stable_id(20), event_type::NON_FATAL);
    EXPECT_EQ(event_type::from_stable_id(-1), event_type::NON_FATAL);
    EXPECT_TRUE(event_type::JSON_FATAL.is_fatal_for_crashfree());
    EXPECT_FALSE(event_type::USER_SAMPLE.is_fatal_for_crashfree());
    EXPECT_FALSE(event_type::CRASH == event_type::JSON_FATAL);
}

} // namespace

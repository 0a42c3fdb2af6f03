#include <boost/json.hpp>
#include <gmock/gmock.h>

#include "containers.h"
#include "mapping.h"
#include "reporting_fixture.h"
#include "stack.h"

namespace fs = boost::filesystem;
namespace json = boost::json;
using namespace pellix::detail;
using mapping::mapping_range;

namespace {

std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_of(mapping::mem_mapping_collection& c, const char* file)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> result;
    for (const auto& [start, range] : c.get_ranges().at(mapping::object_key(c.object_for_file(std::string_view(file))))) {
        result.emplace_back(start, range.size());
    }
    return result;
}

TEST(MemMapping, MergesAdjoiningRangesOfOneFile)
{
    mapping::mem_mapping_collection c;
    auto& obj = c.object_for_file(std::string_view("/usr/lib/a/libx.so"));
    EXPECT_EQ(&c.object_for_file(std::string_view("/opt/b/libx.so")), &obj);
    c.add_range(obj, mapping_range(0x1000, 0x1000, 0, 1));
    c.add_range(obj, mapping_range(0x3000, 0x1000, 0x2000, 1));
    c.add_range(obj, mapping_range(0x2000, 0x1000, 0x1000, 1));
    EXPECT_THAT(ranges_of(c, "libx.so"), ::testing::ElementsAre(std::make_pair(0x1000u, 0x3000u)));
    EXPECT_EQ(c.get_range_start_to_obj().size(), 1u);
    c.add_range(obj, mapping_range(0x4000, 0x1000, 0x3000, 3)); // executable: stays apart
    EXPECT_EQ(ranges_of(c, "libx.so").size(), 2u);
    c.add_range(obj, mapping_range(0x1000, 0x10, 0, 1)); // same start, smaller: unchanged
    EXPECT_EQ(ranges_of(c, "libx.so").front().second, 0x3000u);

    EXPECT_FALSE(c.addr_to_object(reinterpret_cast<const void*>(0x500)));
    EXPECT_TRUE(c.addr_to_object(reinterpret_cast<const void*>(0x1000)));
    EXPECT_FALSE(c.addr_to_object(reinterpret_cast<const void*>(0x5000)));
}

TEST(MemMapping, BuildIdBecomesTheSymbolFileIdentifier)
{
    const unsigned char id[20] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
                                  0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14};
    EXPECT_EQ(mapping::debug_id_from_build_id(id, 20), "0403020106050807090A0B0C0D0E0F100");
    EXPECT_EQ(mapping::debug_id_from_build_id(id, 8).size(), 17u);
    EXPECT_EQ(mapping::debug_id_from_build_id(id, 0), "0");
}

TEST(MemMapping, TheProcessMappingRoundTripsThroughJson)
{
    auto collected = mapping::collection_guard::share(new mapping::mem_mapping_collection());
    mapping::collect_to(*collected);
    ASSERT_FALSE(collected->get_objects().empty());
    bool has_build_id = false;
    for (const auto& obj : collected->get_objects()) {
        has_build_id = has_build_id || (obj.is_valid_library() && !obj.get_uuid().empty());
    }
    EXPECT_TRUE(has_build_id);
    // The test's own code lies in a recorded range.
    EXPECT_TRUE(collected->addr_to_object(reinterpret_cast<const void*>(&mapping::collect_to)));

    const json::value written = json::value_from(collected);
    auto read = json::value_to<mapping::collection_ptr>(written).raw_load();
    EXPECT_TRUE(*read == *collected);
    EXPECT_TRUE(*collected == *read);
}

TEST(MemMapping, RejectsNumbersThatDoNotConvertExactly)
{
    for (const char* base : {"\"4096\"", "-1", "1.5"}) {
        const std::string text = std::string("{\"libraries\":[{\"filename\":\"a\",\"debugId\":\"\",\"imageBaseAddress\":") +
            base + "}],\"fileMappings\":[]}";
        EXPECT_ANY_THROW(json::value_to<mapping::collection_ptr>(json::parse(text))) << base;
    }
    auto read = json::value_to<mapping::collection_ptr>(
        json::parse("{\"libraries\":[{\"filename\":\"a\",\"debugId\":\"\",\"imageBaseAddress\":4096.0}],\"fileMappings\":[]}"));
    EXPECT_EQ(read.raw_load()->get_objects().front().get_image_base_addr(), 4096u);
}

TEST(Stack, CapturedWithoutSourceInfoCarriesAddressesOnly)
{
    const auto captured = get_stacktrace(false);
    const json::value written = json::value_from(captured);
    const auto& frames = written.at("stacktrace").as_array();
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames) {
        EXPECT_EQ(f.at("sourceFile"), "");
        EXPECT_EQ(f.at("functionName"), "");
        EXPECT_EQ(f.at("codeLine"), 0);
        EXPECT_NE(f.at("memoryAddr"), 0);
    }
    const auto read = json::value_to<mapping::thread>(written);
    EXPECT_EQ(read.frames(), captured.frames());
    EXPECT_EQ(read.tid(), captured.tid());
}

TEST(Stack, JsonReadingRules)
{
    EXPECT_EQ(json::value_to<mapping::thread>(json::parse(R"({"tid":12.0,"stacktrace":[]})")).tid(), 12u);
    EXPECT_EQ(json::value_to<mapping::thread>(json::parse(R"({"tid":1,"stacktrace":[]})")).name(), "");
    for (const char* bad : {R"({"tid":-1,"stacktrace":[]})", R"({"tid":"1","stacktrace":[]})", R"({"tid":1})",
                            R"({"tid":1,"stacktrace":[{"sourceFile":"","functionName":"","memoryAddr":1}]})"}) {
        EXPECT_ANY_THROW(json::value_to<mapping::thread>(json::parse(bad))) << bad;
    }
}

class MappingContainer : public TempFolder {};

TEST_F(MappingContainer, RecordsReadsBackAndCopies)
{
    mapping_container empty(root() / "none");
    EXPECT_FALSE(empty.exists());
    EXPECT_FALSE(empty.file_exists());

    mapping_container recorded(root() / "a");
    auto before = recorded.get_mapping();
    recorded.update_from_process_mem();
    EXPECT_TRUE(recorded.exists());
    EXPECT_TRUE(recorded.file_exists());
    EXPECT_FALSE(before);

    mapping_container reread(root() / "a");
    EXPECT_TRUE(*recorded.get_mapping() == *reread.get_mapping());

    mapping_container copied(root() / "b");
    copied.copy(recorded);
    EXPECT_EQ(copied.get_mapping().get(), recorded.get_mapping().get());
    EXPECT_EQ(read(root() / "b"), read(root() / "a"));
}

TEST_F(MappingContainer, AnUnreadableFileCountsAsNoMapping)
{
    write(root() / "m", "{\"libraries\":1}");
    mapping_container damaged(root() / "m");
    EXPECT_FALSE(damaged.exists());
    EXPECT_ANY_THROW(damaged.read_from_file());
}

TEST(StacktraceContainer, RoundTripsWithItsMapping)
{
    auto memory = mapping::collection_guard::share(new mapping::mem_mapping_collection());
    mapping::collect_to(*memory);
    stacktrace::stacktrace_container container(get_stacktrace(false), memory);
    const json::value written = json::value_from(container);
    EXPECT_EQ(written.as_object().size(), 2u);
    EXPECT_EQ(written.at("threads").as_array().size(), 1u);
    const auto read = json::value_to<stacktrace::stacktrace_container>(written);
    EXPECT_EQ(read.thread().frames(), container.thread().frames());
    EXPECT_TRUE(*read.mapping() == *memory);
    EXPECT_ANY_THROW(json::value_to<stacktrace::stacktrace_container>(json::parse(R"({"threads":[],"memory":{}})")));
}

} // namespace

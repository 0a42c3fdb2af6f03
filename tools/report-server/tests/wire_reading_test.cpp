// The server's readers of multipart bodies and gzip members, on a wire sample of a crash upload and
// on damaged copies of it.
#include "wire_reading.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace rudiv::reportserver {
namespace {

std::string sample(const std::string& name)
{
    std::ifstream file(std::string(WIRE_SAMPLES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file)
        throw std::runtime_error("missing wire sample " + name);
    return text.str();
}

std::string sampleBoundary()
{
    std::string type = sample("upload_native.content-type");
    type.erase(type.find_last_not_of("\r\n") + 1);
    return multipartBoundary(type).value();
}

TEST(WireReading, ACrashUploadSampleGivesItsPartsAndItsGzippedDump)
{
    const std::vector<MultipartPart> parts = readMultipart(sample("upload_native.multipart"), sampleBoundary());
    std::vector<std::string> names;
    for (const MultipartPart& part : parts)
        names.push_back(part.name);
    EXPECT_EQ(names, (std::vector<std::string>{"compressType", "uploadBean", "type", "format", "logLevel", "file", "logs"}));
    EXPECT_EQ(parts[2].content, "NATIVE");
    EXPECT_EQ(parts[5].fileName.value_or(""), "dump.dmp.gz");
    EXPECT_EQ(parts[5].contentType, "application/octet-stream");
    ASSERT_TRUE(looksGzipped(parts[5].content));
    const std::string dump = gunzip(parts[5].content, 1024);
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
    EXPECT_EQ(dump.size(), 64u);
    EXPECT_EQ(gunzip(parts[6].content, 1024), "#1 1700000000000 | one\n#2 1700000000001 | two\n");
    EXPECT_THROW(gunzip(parts[5].content, 63), MalformedInput);
}

TEST(WireReading, BoundariesComeQuotedOrBareAndOnlyFromMultipartTypes)
{
    EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=abc").value_or(""), "abc");
    EXPECT_EQ(multipartBoundary("Multipart/Form-Data; charset=x; boundary=\"a b;c\"").value_or(""), "a b;c");
    EXPECT_FALSE(multipartBoundary("application/json; boundary=abc"));
    EXPECT_FALSE(multipartBoundary("multipart/form-data"));
    EXPECT_FALSE(multipartBoundary("multipart/form-data; boundary=\"unclosed"));
    EXPECT_FALSE(multipartBoundary("multipart/form-data; boundary=" + std::string(71, 'x')));
}

struct Damage {
    const char* name;
    std::function<std::string(std::string)> apply;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedSample : public ::testing::TestWithParam<Damage> {};

// Every damaged body is refused as malformed: nothing else escapes, nothing is read past the end.
TEST_P(DamagedSample, IsRefusedAsMalformed)
{
    const std::string body = GetParam().apply(sample("upload_native.multipart"));
    EXPECT_THROW(
        {
            for (const MultipartPart& part : readMultipart(body, sampleBoundary())) {
                if (looksGzipped(part.content))
                    gunzip(part.content, 1 << 20);
            }
        },
        MalformedInput);
}

std::string cutAt(const std::string& body, std::string_view marker, std::ptrdiff_t shift = 0)
{
    return body.substr(0, body.find(marker) + shift);
}

std::string replaced(std::string body, std::string_view from, std::string_view to)
{
    body.replace(body.find(from), from.size(), to);
    return body;
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedSample,
    ::testing::Values(Damage{"no delimiter", [](std::string) { return std::string("plain text"); }},
                      Damage{"cut in the headers", [](std::string b) { return cutAt(b, "name=\"type\"", 8); }},
                      Damage{"cut in the dump", [](std::string b) { return cutAt(b, "dump.dmp.gz", 80); }},
                      Damage{"no close delimiter", [](std::string b) { return b.substr(0, b.rfind("\r\n--")); }},
                      Damage{"part without a name",
                             [](std::string b) { return replaced(b, "name=\"format\"", "label=\"format\""); }},
                      Damage{"header without a colon",
                             [](std::string b) { return replaced(b, "Content-Type: application", "Content-Type application"); }},
                      Damage{"gzip member cut short",
                             [](std::string b) {
                                 const std::size_t start = b.find("\x1f\x8b");
                                 return b.erase(start + 20, 10);
                             }},
                      Damage{"bytes after a gzip member",
                             [](std::string b) {
                                 const std::size_t end = b.find("\r\n--", b.find("\x1f\x8b"));
                                 return b.insert(end, "tail");
                             }},
                      Damage{"flipped gzip bytes", [](std::string b) {
                                 const std::size_t start = b.find("\x1f\x8b") + 12;
                                 for (std::size_t i = start; i < start + 8; ++i)
                                     b[i] = static_cast<char>(~b[i]);
                                 return b;
                             }}));

} // namespace
} // namespace rudiv::reportserver

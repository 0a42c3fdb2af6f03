#include <random>

#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/device/file.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <gmock/gmock.h>

#include "file_utils.h"
#include "reporting_fixture.h"

namespace fs = boost::filesystem;
using namespace pellix::detail;
using util::gzipped_file;
using util::store_preference;

namespace {

std::string gunzip(const fs::path& file)
{
    boost::iostreams::filtering_istream in;
    in.push(boost::iostreams::gzip_decompressor());
    in.push(boost::iostreams::file_source(file.string(), std::ios::binary));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GzippedFile : public TempFolder {};

TEST_F(GzippedFile, KeepsOnlyThePreferredFormWithTheSourcesInOrder)
{
    write(root() / "a", "first ");
    write(root() / "b", "second");
    write(root() / "out", "stale raw form");
    gzipped_file file(store_preference::compressed, root() / "out", {root() / "a", root() / "b"});
    EXPECT_EQ(file.compressed(), root() / "out.gz");

    EXPECT_TRUE(file.normalize_storage());

    EXPECT_FALSE(fs::exists(root() / "out"));
    EXPECT_EQ(gunzip(root() / "out.gz"), "first second");
    EXPECT_FALSE(file.has_source_paths());
}

TEST_F(GzippedFile, EnsureRawConvertsAndKeepsBothForms)
{
    write(root() / "a", "content");
    gzipped_file file(store_preference::compressed, root() / "out", {root() / "a"});
    EXPECT_TRUE(file.ensure_raw());
    EXPECT_EQ(read(root() / "out"), "content");
    EXPECT_EQ(gunzip(root() / "out.gz"), "content");
}

TEST_F(GzippedFile, AMissingSourceIsReportedAndTheOthersStillWritten)
{
    write(root() / "b", "kept");
    gzipped_file file(store_preference::raw, root() / "out", {root() / "missing", root() / "b"});
    EXPECT_FALSE(file.normalize_storage());
    EXPECT_EQ(read(root() / "out"), "kept");
    EXPECT_FALSE(file.write_failed());
}

TEST_F(GzippedFile, NothingToMakeCreatesNothing)
{
    gzipped_file file(store_preference::raw, root() / "out");
    EXPECT_FALSE(file.ensure(store_preference::raw));
    EXPECT_FALSE(file.exists());
    gzipped_file unnamed(store_preference::raw, fs::path());
    write(root() / ".gz", "");
    EXPECT_FALSE(unnamed.exists());
}

TEST_F(GzippedFile, ATruncatedCompressedFormIsNeverRemovedForAFailedConversion)
{
    write(root() / "a", std::string(100000, 'x'));
    gzipped_file file(store_preference::compressed, root() / "out", {root() / "a"});
    ASSERT_TRUE(file.normalize_storage());
    const std::string whole = read(root() / "out.gz");
    write(root() / "out.gz", whole.substr(0, whole.size() / 2));

    file.storage_preference(store_preference::raw);
    EXPECT_FALSE(file.normalize_storage());

    // The damaged copy is all there is: it stays, and no partial raw form is left.
    EXPECT_TRUE(fs::exists(root() / "out.gz"));
    EXPECT_FALSE(fs::exists(root() / "out"));
}

TEST_F(GzippedFile, CallableSourceWritesCompressed)
{
    gzipped_file file(store_preference::compressed, root() / "out");
    file.source_callable([](boost::iostreams::filtering_ostream& out) { out << "from a writer"; });
    EXPECT_TRUE(file.normalize_storage());
    EXPECT_EQ(gunzip(root() / "out.gz"), "from a writer");
}

class BackedUpFile : public TempFolder {};

TEST_F(BackedUpFile, ReadersGetTheStagingFileUntilACommitReplacesTheMain)
{
    write(root() / "m.new", "staged");
    backed_up_file file(root() / "m");
    EXPECT_EQ(file.read().get(), root() / "m.new");
    {
        auto writer = file.write();
        write(writer.get(), "next");
    }
    EXPECT_EQ(file.read().get(), root() / "m");
    EXPECT_EQ(read(root() / "m"), "next");
    EXPECT_FALSE(fs::exists(root() / "m.new"));
    {
        auto writer = file.write();
        write(writer.get(), "third");
    }
    EXPECT_EQ(read(root() / "m"), "third");
}

TEST_F(BackedUpFile, ADiscardedWriteLeavesTheMainFile)
{
    write(root() / "m", "main");
    backed_up_file file(root() / "m");
    {
        auto writer = file.write();
        write(writer.get(), "dropped");
        writer.discard();
    }
    EXPECT_EQ(read(root() / "m"), "main");
    EXPECT_FALSE(fs::exists(root() / "m.new"));
}

class Touch : public TempFolder {};

TEST_F(Touch, EmptiesAnExistingFileAndRefusesAnEmptyPath)
{
    write(root() / "f", "content");
    EXPECT_TRUE(util::touch(root() / "f"));
    EXPECT_EQ(fs::file_size(root() / "f"), 0u);
    EXPECT_FALSE(util::touch(fs::path()));
    EXPECT_FALSE(util::touch(root() / "missing" / "f"));
}

} // namespace

#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include "file_utils.h"

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("pellix-test-%%%%-%%%%-%%%%");
        boost::filesystem::create_directories(m_root);
    }
    void TearDown() override
    {
        boost::system::error_code ec;
        boost::filesystem::remove_all(m_root, ec);
    }
    const boost::filesystem::path& root() const { return m_root; }

public:
    static void write(const boost::filesystem::path& path, const std::string& content)
    {
        boost::filesystem::create_directories(path.parent_path());
        pellix::detail::util::write_file_atomic(path, content);
    }
    static std::string read(const boost::filesystem::path& path) { return pellix::detail::util::read_file(path); }

private:
    boost::filesystem::path m_root;
};

inline boost::filesystem::path binary_dir()
{
    const char* dir = std::getenv("RUDIV_BINARY_DIR");
    return dir ? boost::filesystem::path(dir) : boost::filesystem::path(".");
}

#pragma once

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace Logger {

// Writes records into numbered files "log_<n>_[<start time>_<pid>].txt" of one folder. A file that
// reached the size limit is closed and the next number opened; the oldest files of the folder go
// while all of them together are above the total limit.
class LogFolderSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    LogFolderSink(std::filesystem::path folder, std::uint64_t maxFileSize, std::uint64_t maxTotalSize);

    std::filesystem::path currentFile();

    // The number of a log file name, or nothing for a file that is not a log file.
    static std::optional<std::uint64_t> logFileNumber(std::string_view fileName);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void openNext();
    void removeOldFiles();

    std::filesystem::path m_folder;
    std::uint64_t m_maxFileSize;
    std::uint64_t m_maxTotalSize;
    std::uint64_t m_number = 0;
    spdlog::details::file_helper m_file;
};

} // namespace Logger
